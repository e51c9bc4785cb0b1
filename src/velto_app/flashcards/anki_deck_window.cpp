// The flashcard deck browser (mode 7): the connection to Anki, its decks with a check box
// each, and the preview of one card of the one checked deck. UI thread only; the card import
// of a preview runs in the bridge's background and is polled once per frame.
#include "velto_app/flashcards/anki_deck_window.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/app_state.h"
#include "velto_app/flashcards/anki_deck_layout.h"
#include "velto_app/flashcards/anki_preview_fields.h"
#include "velto_app/flashcards/imhtml.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/app/drawn_text_log.h"
#include "velto_app/app/screen_size_memory.h"
#include "velto_app/app/window.h"
#include "velto_core/anki/anki_connect.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/paths.h"

namespace {

// The state of one card load, which spans many frames: loadPreviewCard fills it,
// advancePreviewQuery starts the imports, pumpPreviewLoad waits for each, and finishPreviewLoad or
// cleanup ends it.
struct PreviewLoad {
    bool loading = false;
    std::string deck;
    std::vector<std::string> queries;
    // Index of the query to try next, so while an import runs it is one past the query in flight.
    // The log lines use it as a number counted from 1: during the first of four imports it reads
    // 1/4.
    size_t nextQuery = 0;
};

// Owned here: initAnki creates it and cleanup destroys it. It can be non-null without a
// connection, so calls that need Anki itself are guarded by connectionOk as well.
ac_context* ankiCtx = nullptr;
// Set by initAnki alone and dropped by cleanup. A failed deck fetch leaves it true, so the next
// press of Refresh fetches again on the same context instead of building a new one.
bool connectionOk = false;
bool initialized = false;
std::vector<std::string> deckNames;
// Runs parallel to deckNames, with the same length and index. Both are rebuilt together, so a
// refresh also unchecks every deck.
std::vector<bool> deckSelected;
// The status is kept as a text key with its values and turned into words on each frame.
// statusValue holds either Anki's version or a deck name, depending on which key was set last.
std::string statusKey;
std::string statusValue;
std::int64_t statusCount = 0;
// A single item owned by this file and released with ac_free_item. It outlives the closing of the
// preview, until the next successful load replaces it or cleanup frees it.
ac_item* previewItem = nullptr;
std::string previewDeck;
bool showCardPreview = false;
PreviewLoad g_preview;
// Rebuilt from empty on every frame while drawing, so a part that was not drawn has an empty
// rectangle.
AnkiDeckWindow::Layout g_layout;

// Item strings from the library may be null, and a null C string must not reach the log's
// formatter.
const char* orNull(const char* s) { return s ? s : "<null>"; }
bool filled(const char* s) { return s && *s; }

// The record stands in the folder of the main database: with /data/main.db the result is
// /data/ankiconnect.db3.
std::string recordPath() {
    return (std::filesystem::u8path(Settings::getMainDatabasePath()).parent_path() / "ankiconnect.db3").string();
}

// The library's level picks only the tag in the text; its errors, too, are written at debug level.
void ankiLogCallback(int level, const char* text, void*) {
    if (!text) return;
    switch (level) {
    case 0: BT_DEBUG("[AnkiLib:ERR] {}\n", text); break;
    case 1: BT_DEBUG("[AnkiLib:WRN] {}\n", text); break;
    case 2: BT_DEBUG("[AnkiLib:INF] {}\n", text); break;
    case 3: BT_DEBUG("[AnkiLib:DBG] {}\n", text); break;
    default: BT_DEBUG("[AnkiLib:???] {}\n", text); break;
    }
}

// Replaces the deck list with Anki's current one and sets the status from the count: above zero is
// loaded, zero means no decks, below zero is a failed fetch. The old list is dropped in all three
// cases, so a failure leaves the table empty.
void refreshDecks() {
    if (!ankiCtx) {
        BT_DEBUG("[AnkiDeck] refreshDecks: ankiCtx is null\n");
        return;
    }
    char** names = nullptr;
    const int n = ac_get_deck_names(ankiCtx, &names);
    BT_DEBUG("[AnkiDeck] refreshDecks: ac_get_deck_names returned count={}\n", n);
    deckNames.clear();
    deckSelected.clear();
    if (n > 0) {
        deckSelected.assign(static_cast<size_t>(n), false);
        for (int i = 0; i < n; ++i) {
            // The name is copied, because the whole array goes back to the library after the loop.
            // A null name becomes an empty one, which keeps deckNames and deckSelected equally
            // long.
            deckNames.emplace_back(names[i] ? names[i] : "");
            BT_DEBUG("[AnkiDeck]   deck[{}]: \"{}\"\n", i, deckNames.back());
        }
        ac_free_strings(names, n);
        statusKey = "anki.status.loaded";
        statusCount = n;
    } else if (n < 0) {
        BT_DEBUG("[AnkiDeck] refreshDecks: FAILED (count={})\n", n);
        statusKey = "anki.status.fetch_failed";
    } else {
        statusKey = "anki.status.no_decks";
    }
}

// Creates the context, hooks up its log, tests the connection and fetches the decks. Call it only
// with no context in place, as at first opening or after cleanup, since it overwrites the pointer.
void initAnki() {
    BT_DEBUG("[AnkiDeck] initAnki: creating context...\n");
    const std::string path = recordPath();
    BT_DEBUG("[AnkiDeck] initAnki: DB path={}\n", path);
    ankiCtx = ac_create(path.c_str());
    if (!ankiCtx) {
        BT_DEBUG("[AnkiDeck] initAnki: ac_create FAILED\n");
        statusKey = "anki.status.no_context";
        return;
    }
    // Set before the connection check, so that the library's messages about that check reach the
    // log.
    ac_set_log_callback(ankiCtx, ankiLogCallback, nullptr);
    BT_DEBUG("[AnkiDeck] initAnki: checking connection...\n");
    const int c = ac_check_connection(ankiCtx);
    BT_DEBUG("[AnkiDeck] initAnki: ac_check_connection returned {}\n", c);
    if (c == AC_CONNECTED) {
        connectionOk = true;
        const int v = ac_get_version(ankiCtx);
        BT_DEBUG("[AnkiDeck] initAnki: connected, version={}\n", v);
        statusKey = "anki.status.connected";
        statusValue = std::to_string(v);
        // Each outcome in refreshDecks sets statusKey again, so the status seen after connecting
        // is that of the deck list; statusValue keeps the version.
        refreshDecks();
    } else {
        // The context stays in place although Anki did not answer; Refresh goes through cleanup
        // before it tries again.
        connectionOk = false;
        BT_DEBUG("[AnkiDeck] initAnki: NOT connected\n");
        statusKey = "anki.status.disconnected";
    }
}

// Where the last frame put the screen's parts (window pixels), logged at debug level when a
// part first shows or moves, so the log tells where each one is.
std::map<std::string, std::string> g_loggedDeckPlaces;

// An empty rectangle is passed over without forgetting the last place, so a part that vanishes and
// comes back to the same spot is not logged again.
void logPlace(const std::string& name, const AnkiDeckWindow::Rect& r) {
    if (r.empty()) return;
    // Places are compared as whole pixels: a move from 12.3 to 12.8 gives 12 both times and logs
    // nothing.
    const std::string place = fmt::format("{},{} to {},{}", static_cast<int>(r.x0), static_cast<int>(r.y0),
                                          static_cast<int>(r.x1), static_cast<int>(r.y1));
    std::string& last = g_loggedDeckPlaces[name];
    if (last == place) return;
    last = place;
    BT_DEBUG("Deck browser: {} at {}\n", name, place);
}

void logLayout(const AnkiDeckWindow::Layout& layout) {
    // The status shares the map of places under its own key. The entry starts out empty, so an
    // empty status logs nothing at first.
    if (std::string& shown = g_loggedDeckPlaces["status"]; shown != layout.status) {
        shown = layout.status;
        BT_DEBUG("Deck browser: status \"{}\"{}\n", shown, layout.statusError ? " (error)" : "");
    }
    logPlace("refresh", layout.refresh);
    // The button's line tells whether it can be pressed: a change of state logs it again.
    g_loggedDeckPlaces.erase(layout.previewEnabled ? "preview_card (disabled)" : "preview_card");
    logPlace(layout.previewEnabled ? "preview_card" : "preview_card (disabled)", layout.preview);
    logPlace("close", layout.close);
    logPlace("table", layout.table);
    for (const auto& row : layout.rows) logPlace("deck \"" + row.name + "\"", row.checkBox);
    if (layout.previewShown) {
        logPlace("preview.window", layout.previewWindow);
        logPlace("preview.surface", layout.previewSurface);
        logPlace("preview.reading", layout.previewReading);
        logPlace("preview.meaning", layout.previewMeaning);
        for (const auto& f : layout.previewFields) logPlace("preview field \"" + f.label + "\"", f.text);
        logPlace("preview.close", layout.previewClose);
    }
}

// Puts the browser back to its state before the first opening, for Close, for a reconnect and for
// program exit. With initialized false, the next drawn frame connects anew unless the caller does
// so itself.
void cleanup() {
    g_loggedDeckPlaces.clear();
    // Freed while its context still exists, and set to null so that the rest of a frame that calls
    // cleanup does not draw it.
    if (previewItem) {
        ac_free_item(previewItem);
        previewItem = nullptr;
    }
    if (ankiCtx) {
        // Destroying the context cancels its import; the load it belonged to ends with it, so
        // no later context is ever asked for that load's result.
        ac_destroy(ankiCtx);
        ankiCtx = nullptr;
    }
    if (g_preview.loading) BT_DEBUG("[AnkiDeck] cleanup: preview load of \"{}\" abandoned\n", g_preview.deck);
    g_preview = PreviewLoad{};
    deckNames.clear();
    initialized = false;
    deckSelected.clear();
    showCardPreview = false;
    statusKey.clear();
    connectionOk = false;
}

// Ends a load by looking in the local record, not at the import's result. It therefore also serves
// when every query came back empty: a card of the deck that is already in the record can still be
// shown.
void finishPreviewLoad() {
    // Cleared first, so that both exits below leave the browser ready for another load. The deck
    // name in g_preview stays valid for the rest of the function.
    g_preview.loading = false;
    const std::string& deck = g_preview.deck;
    const int deckCount = ac_get_item_count(ankiCtx, deck.c_str());
    BT_DEBUG("[AnkiDeck] local item count after import: {}\n", deckCount);
    const int totalCount = ac_get_item_count(ankiCtx, nullptr);
    BT_DEBUG("[AnkiDeck] total local items (all decks): {}\n", totalCount);
    // Asks for a single item of this deck: seed 1, limit 1.
    ac_session_query query{1, 1, deck.c_str(), nullptr};
    BT_DEBUG("[AnkiDeck] ac_get_session_items: seed={}, limit={}, deck_filter=\"{}\"\n", query.seed, query.limit, deck);
    int outCount = 0;
    ac_item* items = ac_get_session_items(ankiCtx, &query, &outCount);
    BT_DEBUG("[AnkiDeck] ac_get_session_items returned: items={}, outCount={}\n", items ? "non-null" : "null", outCount);
    if (!items || outCount <= 0) {
        // An array that came with no items is still released.
        if (items) ac_free_items(items, outCount);
        // For the log only: the record holds cards but none under this deck name, so up to five
        // stored items are listed to show which names it does hold. The outcome for the user stays
        // the same.
        if (deckCount == 0 && totalCount > 0) {
            BT_DEBUG("[AnkiDeck] trying session query WITHOUT deck filter...\n");
            ac_session_query all{1, 5, nullptr, nullptr};
            int allCount = 0;
            ac_item* some = ac_get_session_items(ankiCtx, &all, &allCount);
            if (some && allCount > 0) {
                BT_DEBUG("[AnkiDeck] unfiltered query returned {} items. Dumping stored deck names:\n", allCount);
                for (int i = 0; i < allCount; ++i)
                    BT_DEBUG("[AnkiDeck]   item[{}]: deck=\"{}\", surface=\"{}\"\n", i, orNull(some[i].deck),
                             orNull(some[i].surface));
            } else {
                BT_DEBUG("[AnkiDeck] unfiltered query also returned 0\n");
            }
            if (some) ac_free_items(some, allCount);
        }
        BT_DEBUG("[AnkiDeck] NO CARDS FOUND for deck \"{}\" — outCount={}, items={}\n", deck, outCount,
                 items ? "non-null" : "null");
        // No card is reported as a status with the deck's name, and a preview still open from an
        // earlier deck is closed so it does not stand beside that message.
        statusKey = "anki.status.no_cards";
        statusValue = deck;
        showCardPreview = false;
        return;
    }
    BT_DEBUG("[AnkiDeck] preview item[0]: local_id={}, surface=\"{}\", deck=\"{}\", reading=\"{}\"\n", items[0].local_id,
             orNull(items[0].surface), orNull(items[0].deck), orNull(items[0].reading));
    if (previewItem) ac_free_item(previewItem);
    // Copied out before the array is released, because items[0] is gone after ac_free_items.
    const std::int64_t localId = items[0].local_id;
    // Fetched again by its id to get an item that stands alone: the array is released as a whole,
    // while this one is kept across frames and freed by ac_free_item.
    previewItem = ac_get_item(ankiCtx, localId);
    ac_free_items(items, outCount);
    if (previewItem)
        BT_DEBUG("[AnkiDeck] ac_get_item OK for local_id, deck=\"{}\"\n", orNull(previewItem->deck));
    else
        BT_DEBUG("[AnkiDeck] ac_get_item returned null for local_id={}\n", localId);
    previewDeck = deck;
    // Set even if ac_get_item gave null; the drawing code tests previewItem as well, so then no
    // window appears.
    showCardPreview = true;
}

// Starts the next import that the library accepts, or finishes the load when the queries run out.
// It does not wait: after a start, pumpPreviewLoad picks up the result on a later frame.
void advancePreviewQuery() {
    while (true) {
        if (g_preview.nextQuery >= g_preview.queries.size()) {
            finishPreviewLoad();
            return;
        }
        const std::string& query = g_preview.queries[g_preview.nextQuery];
        // Counted up before the attempt, so a refused query is not tried again. If the first is
        // refused and the second starts, nextQuery is 2 on return and the third is next.
        ++g_preview.nextQuery;
        BT_DEBUG("[AnkiDeck] ac_import_due attempt {}/{}: query=\"{}\"\n", g_preview.nextQuery, g_preview.queries.size(),
                 query);
        const int rc = ac_import_due(ankiCtx, query.c_str(), 1);
        // Zero means the import is under way. Any other code moves the loop straight on to the
        // next query within the same frame.
        if (rc == 0) return;
        BT_DEBUG("[AnkiDeck] ac_import_due FAILED: err={}\n", rc);
    }
}

// Begins a load for one deck. A request made while another load runs is dropped, since the
// context's import and g_preview serve one load at a time.
void loadPreviewCard(const std::string& deck) {
    if (!ankiCtx) {
        BT_DEBUG("[AnkiDeck] loadPreviewCard: ankiCtx is null, aborting\n");
        return;
    }
    if (g_preview.loading) return;
    BT_DEBUG("[AnkiDeck] loadPreviewCard: deck=\"{}\"\n", deck);
    BT_DEBUG("[AnkiDeck] local item count for deck \"{}\": {}\n", deck, ac_get_item_count(ankiCtx, deck.c_str()));
    // The whole state is set before the first query starts: if each query is refused,
    // advancePreviewQuery runs through to finishPreviewLoad at once, which reads the deck and
    // clears loading.
    g_preview.loading = true;
    g_preview.deck = deck;
    g_preview.queries = AnkiDeckWindow::previewQueries(deck);
    g_preview.nextQuery = 0;
    advancePreviewQuery();
}

// The per-frame poll. It returns at once while the import is busy, so the screen keeps drawing
// during a load.
void pumpPreviewLoad() {
    // The null test stands before ac_is_busy, which needs a context.
    if (!g_preview.loading || !ankiCtx || ac_is_busy(ankiCtx)) return;
    const ac_result r = ac_get_last_result(ankiCtx);
    const char* e = ac_get_last_error(ankiCtx);
    BT_DEBUG("[AnkiDeck] import done. last_result: error_code={}, count={}, note_id={}\n", r.error_code, r.count,
             r.note_id);
    if (e && *e) BT_DEBUG("[AnkiDeck] last_error: \"{}\"\n", e);
    // The count alone decides: an error code or error text is logged, but what sends the load on
    // to the next query is that nothing was imported.
    if (r.count <= 0) {
        BT_DEBUG("[AnkiDeck] query #{} returned 0 items, trying next...\n", g_preview.nextQuery);
        advancePreviewQuery();
    } else {
        BT_DEBUG("[AnkiDeck] query #{} succeeded with {} item(s)\n", g_preview.nextQuery, r.count);
        finishPreviewLoad();
    }
}

// The size the learner gave the browser; a list wants room to grow.
ScreenSizeMemory& sizeMemory() {
    static ScreenSizeMemory memory("ui.anki_decks", 760, 820);
    return memory;
}

// Makes the main window an ordinary framed, resizable one on each frame, changing only what
// differs, and does the work of opening only on the first frame of a visit.
void dressWindow() {
    GLFWwindow* w = overlayWindow;
    if (!w) return;
    static int lastFrame = -2;
    // A gap in the frame count means the browser was not drawn on the previous frame. Last drawn
    // at 100 and now at 101 is the same visit; now at 250 is a new one. The start value of -2
    // makes the very first call an opening too.
    const bool entering = ImGui::GetFrameCount() != lastFrame + 1;
    lastFrame = ImGui::GetFrameCount();
    if (!glfwGetWindowAttrib(w, GLFW_DECORATED)) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
    keepWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    const bool wasHidden = !glfwGetWindowAttrib(w, GLFW_VISIBLE);
    if (wasHidden) {
        glfwSetWindowAttrib(w, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
        glfwRestoreWindow(w);
        // Restoring may already have shown the window. If not, it is shown explicitly, and a
        // window that then comes up maximized is restored to its normal size.
        if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
            glfwShowWindow(w);
            if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) glfwRestoreWindow(w);
        }
    }
    // Sized, centred and given the keyboard when it opens only: in between the learner may
    // resize it, and a window manager answers each focus request with events that woke the loop
    // for another pass, so the browser never rested.
    if (entering) sizeMemory().place(w);
    if (entering || wasHidden) glfwFocusWindow(w);
    // Runs after place, so on the opening frame the size memory has set the window's size before
    // it looks at it.
    sizeMemory().pass(w);
    setOverlayOpacity(w, 0.92f);
}

// Counts colours from the theme's ground, which is index 0. The numbers used in this file depend
// on the order of the theme's colour members, so reordering those changes the colours here.
const ImVec4& slot(int index) { return (&veltoTheme().ground)[index]; }

// Draws a piece of field HTML; null is drawn as empty text.
void field(const char* html, const ImVec4& colour, float scale) {
    ImHtml::render(ImHtml::parse(html ? html : "", colour), colour, scale);
}

// The label of a field whose name the record does not know: what the text is to the program.
std::string unnamedLabel(AnkiPreviewFields::Kind kind) {
    switch (kind) {
    case AnkiPreviewFields::Kind::Reading: return VeltoUI::Text::tr("anki.preview.reading");
    case AnkiPreviewFields::Kind::Meaning: return VeltoUI::Text::tr("anki.preview.meaning");
    default: return {};
    }
}

// Each field of the note under its own name: the word large (its name above it), the others
// beside their names; examples of unknown fields under one heading.
void drawPreviewFields(const ac_item& item) {
    // One heading serves all unnamed examples; once it is drawn, later ones follow without it.
    bool examplesHeaded = false;
    for (const auto& f : AnkiPreviewFields::fieldsOf(item)) {
        using AnkiPreviewFields::Kind;
        // Japanese and English examples are treated alike for the heading and differ only in
        // colour further down.
        const bool example = f.kind == Kind::ExampleJa || f.kind == Kind::ExampleEn;
        const std::string label =
            f.name.empty() ? unnamedLabel(f.kind) : VeltoUI::Text::fill("anki.preview.field", {{"field", f.name}});
        // The number is the count of fields noted so far in this frame, so the first field is
        // preview.field.0 and its label preview.field.0.label.
        const std::string place = "preview.field." + std::to_string(g_layout.previewFields.size());
        if (example && f.name.empty() && !examplesHeaded) {
            ImGui::Spacing();
            ImGui::TextColored(slot(4), "%s", VeltoUI::Text::tr("anki.preview.examples"));
            examplesHeaded = true;
        }
        if (f.kind == Kind::Word) {
            if (!label.empty()) {
                ImGui::TextColored(slot(9), "%s", label.c_str());
                DrawnText::note("anki", place + ".label");
            }
            // The word in the theme's own text colour, so it reads on the light ground too.
            field(f.html.c_str(), slot(3), 1.4f);
            // With several word fields the last one drawn is kept here, whereas reading and
            // meaning below keep the first that has a non-empty rectangle.
            g_layout.previewSurface = AnkiDeckWindow::lastItemRect();
        } else {
            if (!label.empty()) {
                ImGui::TextColored(slot(9), "%s", label.c_str());
                DrawnText::note("anki", place + ".label");
                ImGui::SameLine();
            }
            field(f.html.c_str(), f.kind == Kind::Reading ? slot(10) : f.kind == Kind::ExampleEn ? slot(4) : slot(3), 1.0f);
        }
        const AnkiDeckWindow::Rect text = AnkiDeckWindow::lastItemRect();
        DrawnText::note("anki", place);
        if (f.kind == Kind::Word) ImGui::Spacing();
        if (f.kind == Kind::Reading && g_layout.previewReading.empty()) g_layout.previewReading = text;
        if (f.kind == Kind::Meaning && g_layout.previewMeaning.empty()) g_layout.previewMeaning = text;
        g_layout.previewFields.push_back({label, text});
    }
}

void drawPreviewWindow() {
    const ac_item& item = *previewItem;
    // Over the browser, at its size less a margin: the note's fields scroll when a long note
    // needs it, Close stays below them in view. Placed and sized anew every frame, so its parts
    // stand still from the first one.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float margin = 16.0f;
    ImGui::SetNextWindowPos(ImVec2(margin, margin), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, display.x - 2 * margin), std::max(1.0f, display.y - 2 * margin)),
                             ImGuiCond_Always);
    // A copy, because ImGui clears it when the title bar's close button is pressed; it is carried
    // back to showCardPreview after End.
    bool open = showCardPreview;
    const bool visible = ImGui::Begin(VeltoUI::Text::label("anki.preview.title", "VeltoscopeCardPreview"), &open,
                                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    if (visible) {
        g_layout.previewShown = true;
        const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        g_layout.previewWindow = {at.x, at.y, at.x + size.x, at.y + size.y};
        const ImGuiStyle& style = ImGui::GetStyle();
        // The room kept under the scrolling fields for the separator and the Close button. With a
        // frame height of 30 and a spacing of 8 it is 30 + 16 + 1 = 47 pixels, and the negative
        // child height means all the remaining height less that.
        const float footer = ImGui::GetFrameHeight() + 2.0f * style.ItemSpacing.y + 1.0f;
        if (ImGui::BeginChild("PreviewFields", ImVec2(0, -footer))) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::PushStyleColor(ImGuiCol_Text, slot(9));
            ImGui::TextWrapped("%s", VeltoUI::Text::fill("anki.preview.deck", {{"deck", previewDeck}}).c_str());
            ImGui::PopStyleColor();
            DrawnText::note("anki", "preview.deck");
            ImGui::Separator();
            ImGui::Spacing();
            drawPreviewFields(item);
            // Tags and level share one line, each left out when null or empty; two spaces part
            // them when both are there. With neither, no line is drawn.
            std::string tagLine;
            if (filled(item.tags)) tagLine = VeltoUI::Text::fill("anki.preview.tags", {{"tags", item.tags}});
            if (filled(item.jlpt))
                tagLine += (tagLine.empty() ? "" : "  ") + VeltoUI::Text::fill("anki.preview.jlpt", {{"level", item.jlpt}});
            if (!tagLine.empty()) {
                ImGui::Spacing();
                ImGui::PushStyleColor(ImGuiCol_Text, slot(4));
                ImGui::TextWrapped("%s", tagLine.c_str());
                ImGui::PopStyleColor();
                DrawnText::note("anki", "preview.tags");
            }
            ImGui::PopTextWrapPos();
        }
        ImGui::EndChild();
        ImGui::Separator();
        ImGui::SetWindowFontScale(VeltoType::kBody);
        // Only hides the preview. The item is kept, and this frame is still drawn to its end.
        if (veltoButton(VeltoUI::Text::label("anki.preview.close"), ImVec2(0, 0))) showCardPreview = false;
        g_layout.previewClose = AnkiDeckWindow::lastItemRect();
        DrawnText::note("anki", "preview.close");
        ImGui::SetWindowFontScale(VeltoType::kBody);
    }
    // Called whether or not Begin reported the window visible, as ImGui requires; the same holds
    // for EndChild above.
    ImGui::End();
    if (!open) showCardPreview = false;
}

} // namespace

namespace AnkiDeckWindow {

std::string searchQuoted(const std::string& deck) {
    std::string out;
    // Works byte by byte, which leaves UTF-8 names whole: the bytes of a multi-byte character are
    // never equal to these ASCII signs. A deck named a_b* becomes a\_b\*.
    for (char c : deck) {
        // Anki's search: a backslash escapes quotes, backslashes and the wildcards * and _.
        if (c == '"' || c == '\\' || c == '*' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> previewQueries(const std::string& deck) {
    const std::string d = searchQuoted(deck);
    // For a deck named JP these are deck:"JP", "deck:JP", deck:"JP" card:1 and deck:"JP*". The
    // last star is added after the escaping, so it stays a wildcard and also matches longer names
    // that begin with JP.
    return {"deck:\"" + d + "\"", "\"deck:" + d + "\"", "deck:\"" + d + "\" card:1", "deck:\"" + d + "*\""};
}

const Layout& lastLayout() { return g_layout; }

// Must be called right after the item it is meant for, since ImGui keeps only the latest one.
Rect lastItemRect() {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {a.x, a.y, b.x, b.y};
}

bool previewLoading() { return g_preview.loading; }

// Without a context there is nothing to end, so a browser that was never opened, or is already
// closed, needs no work and a second call does nothing.
void endBackgroundWork() {
    if (ankiCtx) cleanup();
}

} // namespace AnkiDeckWindow

// Draws one frame of the browser: takes in a finished import, connects on the first frame of a
// visit, dresses the window, then draws status, buttons, table and footer, with the preview on
// top.
void drawVelto_ankiDeckWindow() {
    static Velto::Metrics::Site site("drawVelto_ankiDeckWindow");
    Velto::Metrics::ScopedTimer timer(site);
    g_layout = AnkiDeckWindow::Layout{};
    // Polled before anything is drawn, so the status and preview from an import that has ended
    // show in this same frame.
    pumpPreviewLoad();
    if (!initialized) {
        initAnki();
        // Set even when connecting failed; otherwise each frame would try again. Retrying is left
        // to the Refresh button.
        initialized = true;
    }
    dressWindow();
    int fbw = 0, fbh = 0, ww = 0, wh = 0;
    if (overlayWindow) {
        glfwGetFramebufferSize(overlayWindow, &fbw, &fbh);
        glfwGetWindowSize(overlayWindow, &ww, &wh);
        // A minimized window can have no area. Leaving here comes before the first Begin, so no
        // End is owed, and the layout of this frame stays empty.
        if (fbw <= 0 || fbh <= 0 || ww <= 0 || wh <= 0) return;
    }
    veltoClearToGround();
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::Begin(VeltoUI::Text::label("anki.title", "VeltoscopeAnkiDecks"), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    if (ImGui::BeginChild("AnkiDeckBrowserContent", ImGui::GetContentRegionAvail(), ImGuiChildFlags_None)) {
        ImGui::TextUnformatted(VeltoUI::Text::tr("anki.heading"));
        ImGui::Separator();
        ImGui::Spacing();
        // Read before the buttons are handled, so what Refresh does to the status shows on the
        // next frame. Both placeholders get statusValue; the text behind the key uses the one it
        // names.
        const std::string status =
            statusKey.empty() ? std::string()
                              : VeltoUI::Text::plural(statusKey, statusCount, {{"version", statusValue}, {"deck", statusValue}});
        // A failure reads as one even while the connection stands.
        const bool failure = statusKey == "anki.status.fetch_failed" || statusKey == "anki.status.no_context";
        // A missing card is not counted as a failure: that message keeps the Ok look while Anki is
        // connected.
        veltoStatusText(connectionOk && !failure ? VeltoStatus::Ok : VeltoStatus::Error, status);
        g_layout.status = status;
        g_layout.statusError = !(connectionOk && !failure);
        ImGui::Spacing();
        ImGui::SetWindowFontScale(VeltoType::kBody);
        // With a connection this only fetches the decks again. Without one, the old context is
        // destroyed and a new one made, and initialized is set again because cleanup cleared it.
        if (ImGui::Button(VeltoUI::Text::label("anki.refresh"))) {
            if (connectionOk) {
                refreshDecks();
            } else {
                cleanup();
                initAnki();
                initialized = true;
            }
        }
        g_layout.refresh = AnkiDeckWindow::lastItemRect();
        DrawnText::note("anki", "refresh");
        int checked = 0;
        size_t lastChecked = 0;
        // Counted after Refresh was handled, so it sees the new list. lastChecked has meaning only
        // when checked is 1, when it is the index of that one deck.
        for (size_t i = 0; i < deckSelected.size(); ++i)
            if (deckSelected[i]) {
                ++checked;
                lastChecked = i;
            }
        ImGui::SameLine();
        // Taken once and used for both BeginDisabled and EndDisabled, which must pair up although
        // loadPreviewCard may change the loading flag below.
        const bool canPreview = checked == 1 && connectionOk && !g_preview.loading;
        if (!canPreview) ImGui::BeginDisabled();
        const bool previewPressed = ImGui::Button(VeltoUI::Text::label("anki.preview_card"));
        if (!canPreview) ImGui::EndDisabled();
        g_layout.preview = AnkiDeckWindow::lastItemRect();
        DrawnText::note("anki", "preview");
        g_layout.previewEnabled = canPreview;
        if (previewPressed && canPreview) loadPreviewCard(deckNames[lastChecked]);
        if (g_preview.loading) {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", VeltoUI::Text::tr("anki.preview.loading"));
        }
        ImGui::SetWindowFontScale(VeltoType::kBody);
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (!deckNames.empty()) {
            const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                          ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_ScrollY;
            // The table leaves the footer its whole line: the selection count and "Close".
            const ImGuiStyle& style = ImGui::GetStyle();
            const float footer = ImGui::GetFrameHeight() + 2.0f * style.ItemSpacing.y + style.WindowPadding.y;
            // At least three rows high, even in a small window. With a frame height of 30, spacing
            // 8 and padding 8 the footer takes 54, so 600 pixels of room give a table of 546; with
            // 100 left the minimum of 114 wins and the surrounding child scrolls.
            const float tableHeight = std::max(3.0f * ImGui::GetFrameHeightWithSpacing(),
                                               ImGui::GetContentRegionAvail().y - footer);
            if (ImGui::BeginTable("AnkiDecksTable", 2, flags, ImVec2(0, tableHeight))) {
                // As wide as a check box at the font in use: a fixed figure cut its right edge off.
                ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
                ImGui::TableSetupColumn(VeltoUI::Text::tr("anki.column.deck"));
                ImGui::TableHeadersRow();
                {
                    // ScrollY puts the table in a child window of its own, so the current window
                    // here is the table's. The top edge is taken from the cursor once the header
                    // row is drawn.
                    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
                    g_layout.table = {at.x, ImGui::GetCursorScreenPos().y, at.x + size.x, at.y + size.y};
                }
                for (size_t i = 0; i < deckNames.size(); ++i) {
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    // All check boxes carry the same label, so the row index tells them apart;
                    // deck names would not do if two were equal.
                    ImGui::PushID(static_cast<int>(i));
                    // A vector of bool has no real bool to point at, so ImGui edits a copy that is
                    // written back when it changes.
                    bool selected = deckSelected[i];
                    if (ImGui::Checkbox("##sel", &selected)) deckSelected[i] = selected;
                    // Each deck gets an entry, including rows scrolled out of sight, whose
                    // rectangles then lie outside the table's.
                    g_layout.rows.push_back({deckNames[i], AnkiDeckWindow::lastItemRect()});
                    ImGui::PopID();
                    ImGui::TableSetColumnIndex(1);
                    ImGui::TextUnformatted(deckNames[i].c_str());
                }
                ImGui::EndTable();
            }
        } else if (connectionOk) {
            ImGui::TextUnformatted(VeltoUI::Text::tr("anki.no_decks"));
        }
        ImGui::Spacing();
        if (checked > 0) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(VeltoUI::Text::plural("anki.selected", checked, {}).c_str());
            DrawnText::note("anki", "selected");
            ImGui::SameLine();
        }
        ImGui::SetWindowFontScale(VeltoType::kBody);
        const bool closePressed = ImGui::Button(VeltoUI::Text::label("anki.close"));
        g_layout.close = AnkiDeckWindow::lastItemRect();
        DrawnText::note("anki", "close");
        ImGui::SetWindowFontScale(VeltoType::kBody);
        // The frame is still drawn to its end after closing: cleanup has emptied the lists and the
        // preview, so the code below finds nothing to draw from them.
        if (closePressed) {
            cleanup();
            veltoCurrentMode = 0;
            if (overlayWindow) setOverlayOpacity(overlayWindow, 0.0f);
        }
    }
    ImGui::EndChild();
    // Drawn after the browser's content has ended. Both tests are needed: the flag is cleared
    // while the item is kept, and the flag can be set when no item could be fetched.
    if (showCardPreview && previewItem) drawPreviewWindow();
    ImGui::End();
    // Skipped once Close has left the mode, or the places cleanup has just forgotten would be
    // recorded again and not logged at the next opening.
    if (veltoCurrentMode == 7) logLayout(g_layout);
}
