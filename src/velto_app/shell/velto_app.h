#pragma once
// The whole run of velto_app: options, single instance, start-up, main loop and shutdown.
int runVeltoscope(int argc, char** argv);
