#pragma once

class QLayout;

// Empties the layout from the front: its widgets go to deferred deletion (they may
// still be inside an event handler), its items are deleted at once.
void discardLayoutItems(QLayout *layout);
