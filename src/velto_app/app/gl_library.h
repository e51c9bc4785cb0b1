#pragma once
// Keeps the system's OpenGL libraries loaded for the whole run. The ImGui OpenGL 3 renderer
// loads them itself and unloads them in its shutdown; with one renderer per window, the first
// window to shut down would otherwise pull the functions from under the others.
void keepOpenGlLoaded();
