#pragma once

// Page images of several megabytes are allocated and freed for every invoice rendered,
// decoded or exported. Memory touched for the first time costs more than the work
// done in it (page faults on a virtual machine), so freed blocks are kept for the
// next page instead of being handed back to the system at once.
void keepFreedPageMemory();

// Hands the freed blocks back to the system: after removing invoices or exporting.
void returnFreedPageMemory();
