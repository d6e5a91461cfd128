#pragma once

// Page images of several megabytes are allocated and freed for every invoice rendered,
// decoded or exported. Memory touched for the first time costs more than the work
// done in it (page faults on a virtual machine), so freed blocks are kept for the
// next page instead of being handed back to the system at once.
void keepFreedPageMemory();

// Hands the freed blocks back to the system: after removing invoices or exporting.
void returnFreedPageMemory();

class QSize;

// Whether the memory to work on a page of this size, beside the page itself, can be had:
// its copies while it is looked at, packed and shrunk for the preview. A worker that runs
// out of it midway would crash in libraries that do not check their allocations, and
// the page be told as damaged; refused here, it is told as too large for the memory.
bool hasRoomToWorkOn(const QSize &pixels);
