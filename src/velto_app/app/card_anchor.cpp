/*
 * Keeps one anchor in memory: setting replaces both boxes together, clearing restores a
 * default-made Anchor, and reading returns a copy.
 */
#include "velto_app/app/card_anchor.h"

namespace CardAnchor {

namespace {
Anchor g_anchor;
} // namespace

void set(const WindowPlace::Box& word, const WindowPlace::Box& words) { g_anchor = Anchor{word, words}; }

void clear() { g_anchor = Anchor{}; }

Anchor get() { return g_anchor; }

} // namespace CardAnchor
