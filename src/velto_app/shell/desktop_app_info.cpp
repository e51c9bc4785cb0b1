/*
 * Fills in the desktop entry's details, taking the texts from the current interface language.
 */
#include "velto_app/shell/desktop_app_info.h"

#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/product.h"

namespace DesktopAppInfo {

Velto::Platform::Desktop::AppInfo make() {
    Velto::Platform::Desktop::AppInfo info;
    // The same id serves as icon name and window class, so the entry's icon and windows are tied
    // to one name.
    info.id = Velto::kApplicationId;
    info.name = VeltoUI::Text::tr("common.app_name");
    info.genericName = VeltoUI::Text::tr("common.desktop_generic_name");
    info.comment = VeltoUI::Text::tr("common.desktop_comment");
    info.categories = {"Education", "Languages"};
    info.icon = Velto::kApplicationId;
    info.wmClass = Velto::kApplicationId;
    return info;
}

} // namespace DesktopAppInfo
