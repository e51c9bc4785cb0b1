#pragma once
// Loads what the first lookup would otherwise wait for, on a thread of its own; every result is
// dropped.
void warmUpBody();
