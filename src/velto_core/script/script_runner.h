#pragma once
// Lua 5.4 scripts over the core library: a script file runs with Lua's standard libraries and
// the `velto` module (kana, word splitting, deinflection, lemmas, dictionary, examples, JLPT).

// Runs the script in the file at `path`. False when the file cannot be read or the script
// fails; the Lua message, with the script's name and line, is then on the error stream.
bool runScriptFromTextFile(const char* path);

// Ends the running script (and any started later) at its next few thousand instructions with
// the error "interrupted"; safe to call from any thread.
void interruptScripts();
