// Page values to wire values and back, with the bridge's own cases:
// wrappers by object id, page objects and functions handed to the host,
// non-finite numbers, undefined and typed arrays as markers. Dates and
// regular expressions convert as ordinary objects.
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_VALUE_CONVERTER_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_VALUE_CONVERTER_H

#include <memory>

#include "base/values.h"
#include "v8/v8_value.h"

namespace PEXA {

class MvGinJavascriptBridgeDispatcher;

class MvGinJavascriptBridgeValueConverter {
public:
    explicit MvGinJavascriptBridgeValueConverter(std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher)
        : dispatcher_(std::move(dispatcher))
    {
    }
    // Null when the value converts to nothing.
    std::unique_ptr<base::Value> FromV8Value(const v8::ValueRef& value) const;
    v8::ValueRef ToV8Value(const base::Value& value) const;

    // The strategy's hooks: true when they produced *out.
    bool FromV8Object(const v8::ValueRef& object, std::unique_ptr<base::Value>* out) const;
    bool FromV8FunctionOrPromise(const v8::ValueRef& value, std::unique_ptr<base::Value>* out, bool is_function,
                                 bool is_promise) const;
    bool FromV8ArrayBuffer(const v8::ValueRef& value, std::unique_ptr<base::Value>* out) const;
    bool FromV8Number(double number, std::unique_ptr<base::Value>* out) const;
    bool FromV8Undefined(std::unique_ptr<base::Value>* out) const;

private:
    std::unique_ptr<base::Value> FromV8ValueAt(const v8::ValueRef& value, int depth) const;
    bool H5ObjectMarker(const v8::ValueRef& value, bool is_promise, std::unique_ptr<base::Value>* out) const;
    std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher_;
};

}  // namespace PEXA

#endif
