#pragma once

class QCoreApplication;

// Loads Qt's own texts (file dialogs, message-box buttons, the print dialog, the menus of
// text fields) in Chinese, whatever the system's locale: the program's own texts are
// Chinese, and a dialog in another language beside them would be a stranger. Looked for
// beside the program first, where a Windows installation keeps them, then where Qt's
// installation does. False when none were found; Qt then speaks English.
bool installChineseQtTranslations(QCoreApplication &application);
