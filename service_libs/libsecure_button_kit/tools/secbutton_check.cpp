// secbutton_check FILE...: reads each file as one security-component
// descriptor, checks it and prints it back; with more than one descriptor,
// compares the first with each of the others, with and without their
// rectangles. Exit status 1 when any file is not a valid descriptor.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "location_button.h"
#include "paste_button.h"
#include "save_button.h"
#include "sec_comp_tool.h"

namespace {

using namespace MIVO::Security::SecurityComponent;

// The button class of the document's kind (truncated as the parse does);
// other kinds get a location button, whose parse then refuses them.
std::unique_ptr<SecCompBase> ButtonFor(const nlohmann::json& json)
{
    auto kind = json.is_object() ? json.find("type") : json.end();
    double type = kind != json.end() && kind->is_number() ? kind->get<double>() : 0.0;
    if (type >= PASTE_COMPONENT && type < PASTE_COMPONENT + 1) {
        return std::make_unique<PasteButton>();
    }
    if (type >= SAVE_COMPONENT && type < SAVE_COMPONENT + 1) {
        return std::make_unique<SaveButton>();
    }
    return std::make_unique<LocationButton>();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: secbutton_check FILE...\n");
        return 2;
    }
    int status = 0;
    std::vector<std::pair<std::string, std::unique_ptr<SecCompBase>>> valid;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i]);
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
        if (!in || json.is_discarded()) {
            printf("%s: not JSON\n", argv[i]);
            status = 1;
            continue;
        }
        std::unique_ptr<SecCompBase> button = ButtonFor(json);
        if (!button->FromJson(json)) {
            printf("%s: invalid\n", argv[i]);
            status = 1;
            continue;
        }
        printf("%s: valid %s\n", argv[i], button->ToJsonStr().c_str());
        printf("%s: background %s\n", argv[i],
               IsColorFullTransparent(button->bgColor) ? "fully transparent"
               : IsColorTransparent(button->bgColor)   ? "transparent"
                                                       : "opaque");
        printf("%s: font colour %s the background\n", argv[i],
               IsColorSimilar(button->fontColor, button->bgColor) ? "is similar to" : "stands out from");
        valid.emplace_back(argv[i], std::move(button));
    }
    for (size_t i = 1; i < valid.size(); ++i) {
        SecCompBase* other = valid[i].second.get();
        printf("%s vs %s: %s, %s with rectangles\n", valid[0].first.c_str(), valid[i].first.c_str(),
               valid[0].second->CompareComponentBasicInfo(other, false) ? "equal" : "different",
               valid[0].second->CompareComponentBasicInfo(other, true) ? "equal" : "different");
    }
    return status;
}
