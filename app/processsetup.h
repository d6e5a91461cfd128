#pragma once

// What the program's process needs before anything else runs: freed page memory kept
// for the next page, a file-size limit that fails a write instead of ending the program
// with everything the user added, and no print spool left by a program that was killed.
void prepareProcess();
