#include "velto_app/tour/tour_screen.h"

namespace Tour {

std::vector<LearnerAct> drawScreen(const PretendScreen&, const Canvas&, const ScreenContext&, SceneGeometry&,
                                   ScreenDrawState&) {
    return {};
}

void drawTrayArea(const PretendScreen&, const Canvas&, TrayPlace, SceneGeometry&, std::vector<LearnerAct>&) {}
void drawSearch(const PretendScreen&, const Canvas&, const ScreenContext&, SceneGeometry&, ScreenDrawState&,
                std::vector<LearnerAct>&) {}
void drawSettings(const PretendScreen&, const Canvas&, const ScreenContext&, SceneGeometry&, ScreenDrawState&,
                  std::vector<LearnerAct>&) {}

} // namespace Tour
