/*
 * Runs the core load and then the Japanese voice check, timing both together on a steady clock; a
 * std::exception from either is logged and ends the run before the timing line.
 */
#include "velto_app/shell/warm_up.h"

#include <chrono>
#include <exception>

#include "brisktrace/brisktrace.h"
#include "velto_app/card/card_speech.h"
#include "velto_app/shell/core_warm_up.h"

void warmUpBody() {
    const auto start = std::chrono::steady_clock::now();
    try {
        warmCoreData();
        VeltoUI::Speech::primeJapaneseVoiceAvailability();
    } catch (const std::exception& e) {
        BT_INFO("Warm-up skipped: {}\n", e.what());
        return;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    BT_INFO("Warm-up: grammar and lookup log ready in {} ms\n", ns.count() / 1000000);
}
