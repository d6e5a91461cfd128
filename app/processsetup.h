#pragma once

// What the program's process needs before anything else runs: freed page memory kept
// for the next page, and a file-size limit that fails a write instead of ending the
// program with everything the user added.
void prepareProcess();
