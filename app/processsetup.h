#pragma once

// What the program's process needs before anything else runs: freed page memory kept
// for the next page, a file-size limit that fails a write instead of ending the program
// with everything the user added, no print spool or unpacked archive left by a program
// that was killed, and none left by this one when SIGINT or SIGTERM ends it.
void prepareProcess();
