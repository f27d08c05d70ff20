#pragma once
// Hands the built-in editors to the shell (the program's entry calls it once,
// before the application starts).

void registerBuiltinEditors();
