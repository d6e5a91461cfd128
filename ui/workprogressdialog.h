#pragma once

class QWidget;
class WorkRun;

// Shows run's progress in a dialog modal to window, with a "取消" button that cancels it.
// The dialog appears only once the run has taken longer than about half a second and no
// other box is waiting for an answer; it goes when the run ends.
void showWorkProgress(WorkRun *run, QWidget *window);
