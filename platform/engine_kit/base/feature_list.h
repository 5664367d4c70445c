// Features: named switches with a default, overridden from the command
// line ("--enable-features=A,B:key/value", "--disable-features=C"), with
// per-feature parameters.
#ifndef ENGINE_KIT_BASE_FEATURE_LIST_H
#define ENGINE_KIT_BASE_FEATURE_LIST_H

#include <string>

namespace base {

enum FeatureState { FEATURE_DISABLED_BY_DEFAULT, FEATURE_ENABLED_BY_DEFAULT };

struct Feature {
    const char* name;
    FeatureState default_state;
};

class FeatureList {
public:
    static bool IsEnabled(const Feature& feature);
    // Replaces the overrides. A name in both lists is disabled. Items are
    // "Name" or "Name:key/value/key/value"; a malformed item is logged and
    // ignored. Returns false when any item was ignored.
    static bool InitFromCommandLine(const std::string& enable_features, const std::string& disable_features);
};

// "" when the feature has no such parameter (or is not enabled by an item
// with parameters).
std::string GetFieldTrialParamValueByFeature(const Feature& feature, const std::string& key);
// default_value when absent or not a whole decimal number in int range.
int GetFieldTrialParamByFeatureAsInt(const Feature& feature, const std::string& key, int default_value);
bool GetFieldTrialParamByFeatureAsBool(const Feature& feature, const std::string& key, bool default_value);

}  // namespace base

#endif
