#include "velto_app/shell/velto_app.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <thread>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/flashcards/anki_deck_window.h"
#include "velto_app/shell/app_log.h"
#include "velto_app/shell/app_options.h"
#include "velto_app/shell/desktop_app_info.h"
#include "velto_app/app/app_state.h"
#include "velto_app/setup/app_updater.h"
#include "velto_app/setup/first_run_window.h"
#include "velto_app/setup/settings_window.h"
#include "velto_app/app/capture_toast.h"
#include "velto_app/app/gl_library.h"
#include "velto_app/app/shared_fonts.h"
#include "velto_app/card/word_info_window.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_app/shell/hotkeys.h"
#include "velto_app/shell/main_loop.h"
#include "velto_app/shell/menu_window.h"
#include "velto_app/ocr/engine/character_model_state.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/capture/ocr_hooks.h"
#include "velto_app/word_boxes/ocr_popups.h"
#include "velto_app/shell/refusals.h"
#include "velto_app/setup/update_window.h"
#include "velto_platform/common/session_report.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/shell/tray.h"
#include "velto_app/shell/tray_status.h"
#include "velto_app/app/ui_fonts.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/shell/warm_up.h"
#include "velto_app/watch/watch_window.h"
#include "velto_app/shell/welcome_window.h"
#include "velto_app/app/window.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/velto_core.h"
#include "velto_platform/common/clipboard.h"
#include "velto_platform/common/crash_dump.h"
#include "velto_platform/common/desktop_entry.h"
#include "velto_platform/common/hotkeys.h"
#include "velto_platform/common/icon.h"
#include "velto_platform/common/instance.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/common/migration.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/common/product.h"
#include "velto_platform/common/prompt.h"
#include "velto_platform/common/session_lock.h"

namespace {

using Velto::Platform::Prompt::Kind;

void glfw_error_callback(int code, const char* description) {
    BT_DEBUG("Glfw Error {}: {}\n", code, description ? description : "");
}

const std::string& iniPath() {
    static const std::string kIniPath =
        (std::filesystem::path(Settings::SettingsManager::get().getAppDir()) / "imgui.ini").string();
    return kIniPath;
}

int removeDesktopEntry() {
    if (Velto::Platform::Desktop::remove(Velto::kApplicationId)) {
        std::fprintf(stderr, "Removed.\n");
        return 0;
    }
    std::fprintf(stderr, "%s\n", Velto::Platform::Desktop::lastError().c_str());
    return 1;
}

VeltoCoreConfig coreConfig() {
    const auto f = Velto::Platform::Locations::coreFolders();
    VeltoCoreConfig c;
    c.settingsFile = f.settingsFile;
    c.corpusDatabase = f.corpusDatabase;
    c.userDatabase = f.userDatabase;
    c.dataDir = f.dataFolder;
    c.resourcesDir = f.resourcesFolder;
    c.modelsDir = f.modelsFolder;
    c.stateDir = f.stateFolder;
    return c;
}

// Which decoding recognition will use, after the desktop's report.
void printRecognitionReport() {
    namespace State = Velto::OCR::CharacterModelState;
    Settings::configurePaths(coreConfig());
    const std::string path = DictManagement::characterModelPath();
    std::fprintf(stderr, "  recognition: %s\n", State::describe(State::load(path).decoding, path).c_str());
}

void configureLogging() {
    auto& settings = Settings::SettingsManager::get();
    const std::string path = Settings::getStatePath("log.txt");
    const Log::TraceType type = Log::traceTypeFromSetting(settings.getString("log_type", "file"));
    Log::configure(type, path, Log::RotationConfig{0, 5, false, 19});
    brisktrace::enable(Log::levelFromSetting(settings.getString("log_level", "info")));
}

void logDesktopEntry() {
    if (!Settings::SettingsManager::get().getBool("linux.desktop_entry", true)) return;
    const int outcome = Velto::Platform::Desktop::ensure(DesktopAppInfo::make());
    if (outcome == Velto::Platform::Desktop::kWritten) {
        BT_INFO("Desktop entry {}\n", "written");
    } else if (outcome == Velto::Platform::Desktop::kUpdated) {
        BT_INFO("Desktop entry {}\n", "updated for this file");
    } else if (outcome == Velto::Platform::Desktop::kFailed || !Velto::Platform::Desktop::lastError().empty()) {
        BT_INFO("Desktop entry: {}\n", Velto::Platform::Desktop::lastError());
    }
}

// While the main window holds the keyboard (on a Wayland desktop, see Overlay::placeItself) the
// desktop-wide shortcuts see no key: the window hands its keys on to them first.
void onMainWindowKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (action == GLFW_PRESS && Velto::Platform::Hotkeys::pressedInOwnWindow(scancode, mods)) return;
    ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

// GLFW passes on a pointer's place only when it differs from the last one it passed on inside
// the window, and ImGui's backend keeps, as the place to take up when the pointer comes in, the
// last place it looked the pointer up at outside (while the window has the keyboard). A pointer
// that came back to the very pixel it left from so stood outside for ImGui, and the entry under
// it did not light: its place is read from the window system as it comes in.
void onMainWindowPointerEnter(GLFWwindow* window, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(window, entered);
    if (!entered) return;
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    ImGui_ImplGlfw_CursorPosCallback(window, x, y);
}

bool startImGui() {
    IMGUI_CHECKVERSION();
    if (std::string(ImGui::GetVersion()).rfind("1.92.", 0) != 0) return false;
    keepOpenGlLoaded();
    ImGui::CreateContext();
    ImGui_ImplOpenGL3_Init("#version 330");
    applyVeltoThemeFromSettings();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = iniPath().c_str();
    ImFont* font = VeltoUI::UiFonts::load(io.Fonts, 21.0f, true);
    // Twice the fonts' size in this window alone: the font itself is lent to the other windows.
    io.FontGlobalScale = 2.0f;
    if (font != nullptr) VeltoUI::SharedFonts::lend(overlayWindow, io.Fonts, font);
    ImGui_ImplGlfw_InitForOpenGL(overlayWindow, true);
    glfwSetKeyCallback(overlayWindow, &onMainWindowKey);
    glfwSetCursorEnterCallback(overlayWindow, &onMainWindowPointerEnter);
    glfwMakeContextCurrent(overlayWindow);
    glfwSwapInterval(1);
    return true;
}

void shutdownAll(std::jthread& warmUp) {
    BT_DEBUG("Cleaning up...\n");
    destroyOcrPopups();
    VeltoUI::PopupHost::shutdown();
    CaptureToast::shutdown();
    VeltoUI::SharedFonts::withdraw();
    stopHotkeyListener();
    if (warmUp.joinable()) warmUp.join();
    wordInfoWindowShutdown();
    VeltoUI::Translation::shutdown();
    VeltoUI::Flashcards::shutdown();
    // The lookup worker uses the core library's dictionaries: it ends here, before the core does.
    SnippetProcessor::get()->stopAndJoin();
    // Before the OCR manager stops: a model update that ends asks it to reload.
    shutdownSettingsWindow();
    shutdownAppUpdater();
    // The data jobs stop before the core library they work in.
    shutdownPublishedCorpusFetch();
    shutdownDictionaryJobs();
    Tour::Window::leave("quit");
    const bool inferencesEnded = Velto::OCR::OCRManager::get().stop();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(overlayWindow);
    overlayWindow = nullptr;
    glfwTerminate();
    Velto::Platform::shutdown();
    // The command channel's listener posts events: it ends here, not in the statics' exit.
    Velto::Platform::Instance::stopListening();
    BT_DEBUG("Exiting...\n");
    veltoCoreShutdown();
    if (!inferencesEnded) {
        // An inference past its deadline still runs on its own thread and logs as it ends: the
        // statics' destruction (the log first) would pull everything from under it.
        BT_WARN("Exiting without tearing down: a recognition is still running\n");
        brisktrace::flush();
        std::_Exit(0);
    }
}

} // namespace

// How long a copy started by "Restart now" waits for the previous one to end. That copy ends
// only once its models have finished loading, which takes tens of seconds on a slow machine;
// the wait ends as soon as it is gone.
constexpr int kRestartWaitMs = 60000;
// How long a second copy offers its command to a copy that holds the lock but does not answer
// yet: one still starting takes commands once its windows are made.
constexpr int kStartingWaitMs = 20000;

namespace {

// Offers the command to the running copy until it answers or waitMs have passed; its reply.
std::string offerCommand(const char* command, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        std::string reply = Velto::Platform::Instance::send(Velto::kProductName, command, 2000);
        if (!reply.empty() || std::chrono::steady_clock::now() >= until) return reply;
        // Nothing to wait on: the channel appears once the starting copy opens it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int runVeltoscope(int argc, char** argv) {
    VELTO_TIMED_SCOPE();
    const VeltoApp::ScanResult scan = VeltoApp::scanOptions(argc, argv, &removeDesktopEntry);
    if (scan.ended) {
        std::fputs(scan.out.c_str(), stdout);
        std::fputs(scan.err.c_str(), stderr);
        return scan.exitCode;
    }
    const VeltoApp::Options& options = scan.options;
    const Velto::Platform::Options platformOptions{Velto::kProductName, true};
    if (options.logSession) {
        Velto::Platform::printReport(platformOptions);
        printRecognitionReport();
        return 0;
    }

    const bool acquired =
        Velto::Platform::Instance::acquire(Velto::kProductName, options.restarted ? kRestartWaitMs : 0);
    const int waitedMs = Velto::Platform::Instance::waitedMs();
    if (acquired && options.quit) return 0;
    const std::string lockProblem = acquired ? std::string() : Velto::Platform::Instance::lockProblem();
    if (!acquired && lockProblem.empty()) {
        // The copy that holds the lock may still be starting and not take commands yet.
        const std::string reply = offerCommand(VeltoApp::handOverCommand(options), kStartingWaitMs);
        if (reply == "ok") return 0;
        if (VeltoApp::asksForCommand(options)) {
            std::fprintf(stderr, "%s\n", VeltoApp::noAnswerLine(reply).c_str());
            return 2;
        }
    }

    Velto::Platform::Locations::init(Velto::kProductName);
    Velto::Platform::CrashDump::install(Velto::Platform::Locations::get(Velto::Platform::LocationRole::CrashDumps),
                                        Velto::kProductName, Velto::kVersion);
    veltoCoreSetThreadStart(&Velto::Platform::CrashDump::armThread);
    if (VeltoApp::countArgument(argc, argv, "--test-crash") > 0) Velto::Platform::CrashDump::crashNow();
    for (int i = VeltoApp::countArgument(argc, argv, "--test-fatal"); i > 0; --i) {
        std::thread([] { throw std::runtime_error("--test-fatal: a background task failed on purpose"); }).join();
    }

    Velto::Platform::Migration::Result migration;
    if (acquired) migration = Velto::Platform::Migration::runAtStart(Velto::kProductName);
    const bool settingsRead = veltoCoreInit(coreConfig());

    LoopState loop;
    if (acquired) {
        configureLogging();
        for (const std::string& line : migration.messages) BT_INFO("{}\n", line);
        // Read before the log file was open: the damage reaches the log only now.
        if (!settingsRead) BT_ERROR("Settings: {}\n", Settings::SettingsManager::get().loadProblem());
        loop.oldCopy = Velto::Platform::Migration::takeOldCopyNotice(Velto::kProductName);
        loop.migrationAnnounced = migration.announce;
        loop.migrationPending = !migration.done;
        loop.migrationFilesLeft = migration.pending;
    }
    VeltoUI::Text::init();
    if (options.restarted)
        BT_INFO("Restart: this copy was started by \"Restart now\"; the previous one {} after {} ms\n",
                acquired ? "was gone" : "had not exited", waitedMs);
    if (!acquired && !lockProblem.empty()) {
        Velto::Platform::Prompt::tell(VeltoUI::Text::tr("common.error"),
                                      VeltoUI::Text::fill("common.cannot_start", {{"reason", lockProblem}}), Kind::Error,
                                      nullptr);
        return 1;
    }
    if (!acquired) {
        // Nobody waits for this one: the running copy may have no tray, and this copy ends now.
        Velto::Platform::Prompt::notice(VeltoUI::Text::tr("common.app_name"), VeltoUI::Text::tr("common.already_running"));
        return 1;
    }

    const DictManagement::SettleResult settled = DictManagement::settleCorpusFiles(Settings::getMainDatabasePath(), 10000);
    if (settled.staged && !settled.installed) BT_INFO("Staged corpus not installed this start: {}\n", settled.detail);
    if (settled.installed) announceCorpusInstalled();

    const Velto::Platform::InitResult platform = Velto::Platform::init(platformOptions);
    if (!platform.ok) {
        // A warning, not a debug line: the message below sends the learner to the log.
        BT_WARN("Platform start refused: {} ({})\n", platform.code.empty() ? std::string("no code") : platform.code,
                platform.detail);
        std::string title = VeltoUI::Text::tr("common.error"), text = VeltoUI::Text::tr("common.window_failed");
        if (const auto message = VeltoUI::Refusals::startupMessage(platform.code)) {
            title = message->title;
            text = message->text;
        }
        // Also on the error stream: the dialog tool fails the same way the program did when
        // there is no display to show it on, and answers as if the learner had closed it.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        Velto::Platform::Prompt::tell(title, text, Kind::Error, nullptr);
        // The program did not start: a script or a desktop's launcher must not read success.
        return 1;
    }
    Velto::Platform::Instance::listen();
    logDesktopEntry();
    Velto::Platform::SessionLock::watch();
    Velto::Platform::Clipboard::watch(true);
    BT_INFO("=== Veltoscope Hotkeys ===\n");
    const int hotkeysBound = startHotkeys();

    glfwSetErrorCallback(&glfw_error_callback);
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
    if (!glfwInit()) return 1;
    overlayWindow = captureOverlayInit();
    Velto::Platform::Icon::apply(overlayWindow);

    const bool trayShown = Velto::Platform::Tray::show(VeltoTray::tooltip(""), &VeltoTray::buildMenu);
    Tour::Window::setTrayShown(trayShown);
    veltoTrayShown = trayShown;
    if (!settingsRead) {
        // On screen too: the learner's settings are gone for this run, and nothing else would say so.
        const std::string notice =
            VeltoUI::Text::fill("common.settings_damaged", {{"detail", Settings::SettingsManager::get().loadProblem()}});
        VeltoMenu::addNotice("", notice);
        if (trayShown) showTrayBalloon(VeltoUI::Text::tr("common.app_name"), notice);
    }
    if (settled.refused) {
        // The learner waited for this download: a refusal seen only in the log looks like nothing happened.
        const std::string notice = VeltoUI::Text::fill("common.staged_corpus_refused", {{"detail", settled.detail}});
        VeltoMenu::addNotice("", notice);
        if (trayShown) showTrayBalloon(VeltoUI::Text::tr("common.app_name"), notice);
    }
    // The menu opens once the program is idle: a first run's setup screen (or the news that the
    // downloaded dictionaries are installed) comes first, on every desktop.
    if (!trayShown) {
        VeltoMenu::openWhenIdle(true);
    } else if (options.menu || !settingsRead || settled.refused) {
        VeltoMenu::openWhenIdle(false);
    }
    if (hotkeysBound == 0)
        BT_ERROR("No hotkeys could be registered; Veltoscope is reachable only from its {}\n",
                 trayShown ? "tray icon" : "in-window menu (start it again to open the menu)");

    if (overlayWindow == nullptr || epoxy_gl_version() == 0) {
        BT_DEBUG("Failed to initialize OpenGL loader!\n");
        return 1;
    }
    if (!startImGui()) return 1;

    auto& ocr = Velto::OCR::OCRManager::get();
    installOcrHooks(ocr);
    ocr.start(Settings::SettingsManager::get());
    BT_INFO("OCR engine: {} (loading in background)\n", ocr.engineName());
    setTrayStatus("tray.tip.loading", ocr.engineName());

    SnippetProcessor::get();
    std::jthread warmUp([] { warmUpBody(); });
    startBackgroundUpdateCheck();
    VeltoUI::Welcome::armAtStartup();
    Velto::Platform::Overlay::hide(overlayWindow);
    CaptureToast::prepare();

    BT_DEBUG("Entering main loop...\n");
    loop.capturePending = options.capture;
    loop.watchPending = options.watch && !options.capture;
    loop.frameBudgetNs = frameBudgetNs(primaryRefreshRate());
    runMainLoop(loop);

    shutdownAll(warmUp);
    return 0;
}
