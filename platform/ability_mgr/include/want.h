// Stand-in records of the ability framework: boxed values, want parameters,
// element names and wants.
#ifndef MIVO_PLATFORM_ABILITY_WANT_H
#define MIVO_PLATFORM_ABILITY_WANT_H

#include <cstdint>
#include <map>
#include <string>

#include "refbase.h"

namespace MIVO {
namespace Ravelkit {

class ElementName {
public:
    ElementName() = default;
    ElementName(std::string deviceId, std::string bundleName, std::string abilityName)
        : deviceId_(std::move(deviceId)), bundleName_(std::move(bundleName)), abilityName_(std::move(abilityName))
    {
    }
    const std::string& GetDeviceID() const { return deviceId_; }
    const std::string& GetBundleName() const { return bundleName_; }
    const std::string& GetAbilityName() const { return abilityName_; }
    void SetBundleName(const std::string& name) { bundleName_ = name; }
    void SetAbilityName(const std::string& name) { abilityName_ = name; }

private:
    std::string deviceId_;
    std::string bundleName_;
    std::string abilityName_;
};

}  // namespace Ravelkit

namespace TessRun {

// A boxed value held by WantParams.
class IInterface : public virtual RefBase {
public:
    ~IInterface() override = default;
};

class Integer : public IInterface {
public:
    explicit Integer(int32_t value) : value_(value) {}
    static sptr<IInterface> Box(int32_t value) { return sptr<IInterface>(new Integer(value)); }
    // False when object holds no integer.
    static bool Unbox(const sptr<IInterface>& object, int32_t& value);
    int32_t Value() const { return value_; }

private:
    int32_t value_;
};

class String : public IInterface {
public:
    explicit String(std::string value) : value_(std::move(value)) {}
    static sptr<IInterface> Box(const std::string& value) { return sptr<IInterface>(new String(value)); }
    static bool Unbox(const sptr<IInterface>& object, std::string& value);
    const std::string& Value() const { return value_; }

private:
    std::string value_;
};

class WantParams {
public:
    void SetParam(const std::string& key, const sptr<IInterface>& value) { params_[key] = value; }
    // Null when key is absent.
    sptr<IInterface> GetParam(const std::string& key) const;
    bool HasParam(const std::string& key) const { return params_.count(key) > 0; }
    const std::map<std::string, sptr<IInterface>>& GetParams() const { return params_; }
    bool IsEmpty() const { return params_.empty(); }

private:
    std::map<std::string, sptr<IInterface>> params_;
};

class Want {
public:
    Want& SetAction(const std::string& action)
    {
        action_ = action;
        return *this;
    }
    const std::string& GetAction() const { return action_; }
    Want& SetBundle(const std::string& bundle)
    {
        bundle_ = bundle;
        return *this;
    }
    const std::string& GetBundle() const { return bundle_; }
    Want& SetElementName(const std::string& bundle, const std::string& ability)
    {
        bundle_ = bundle;
        ability_ = ability;
        return *this;
    }
    Want& SetElement(const Ravelkit::ElementName& element)
    {
        return SetElementName(element.GetBundleName(), element.GetAbilityName());
    }
    Ravelkit::ElementName GetElement() const { return Ravelkit::ElementName("", bundle_, ability_); }
    const std::string& GetAbilityName() const { return ability_; }
    Want& SetParam(const std::string& key, const std::string& value)
    {
        strings_[key] = value;
        return *this;
    }
    // Empty when key is absent.
    std::string GetStringParam(const std::string& key) const;
    const std::map<std::string, std::string>& GetStringParams() const { return strings_; }

private:
    std::string action_;
    std::string bundle_;
    std::string ability_;
    std::map<std::string, std::string> strings_;
};

}  // namespace TessRun

}  // namespace MIVO

#endif
