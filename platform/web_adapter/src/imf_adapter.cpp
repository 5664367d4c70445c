#include <codecvt>
#include <locale>
#include <mutex>
#include <sstream>

#include "factories.h"
#include "hooks.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {
namespace {

std::u16string ToUtf16(const std::string& text)
{
    try {
        return std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t>().from_bytes(text);
    } catch (...) {
        return u"";
    }
}

std::string ToUtf8(const std::u16string& text)
{
    try {
        return std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t>().to_bytes(text);
    } catch (...) {
        return "";
    }
}

std::string Number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The input-method simulator: while attached, injected "imf" events
// ("insert <text>", "delete_forward <n>", "delete_backward <n>",
// "function_key <n>", "move_cursor <n>", "keyboard_status <n>",
// "keyboard_shown <0|1>", "select <start> <end>", "send_key") call the
// listener from the simulator's own thread.
class IMFAdapterImpl : public IMFAdapter {
public:
    IMFAdapterImpl() : thread_("web_imf_sim")
    {
        injector_ = Hooks::AddInjector("imf", [this](const std::string& event) { return OnInject(event); });
    }

    ~IMFAdapterImpl() override
    {
        Hooks::RemoveInjector(injector_);
        Close();
    }

    bool Attach(std::shared_ptr<IMFTextListenerAdapter> listener, bool isShowKeyboard,
                const IMFAdapterTextConfig& config) override
    {
        if (listener == nullptr || Hooks::ShouldFail("imf.attach")) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            listener_ = std::move(listener);
        }
        Hooks::Record("imf.attach show=" + std::to_string(isShowKeyboard ? 1 : 0) +
                      " type=" + std::to_string(config.inputAttribute.inputPattern) +
                      " enter=" + std::to_string(config.inputAttribute.enterKeyType));
        if (isShowKeyboard) {
            PostToListener([](IMFTextListenerAdapter& target) {
                target.SendKeyboardStatus(IMFAdapterKeyboardStatus::SHOW);
            });
        }
        return true;
    }

    void ShowCurrentInput(int32_t inputType) override
    {
        Hooks::Record("imf.show " + std::to_string(inputType));
    }

    void HideTextInput() override
    {
        Hooks::Record("imf.hide");
        PostToListener([](IMFTextListenerAdapter& target) {
            target.SendKeyboardStatus(IMFAdapterKeyboardStatus::HIDE);
        });
    }

    void Close() override
    {
        bool had = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            had = listener_ != nullptr;
            listener_.reset();
        }
        if (had) {
            Hooks::Record("imf.close");
        }
        if (!thread_.IsCurrent()) {
            thread_.Flush();
        }
    }

    void OnCursorUpdate(const IMFAdapterCursorInfo& cursorInfo) override
    {
        Hooks::Record("imf.cursor " + Number(cursorInfo.left) + " " + Number(cursorInfo.top) + " " +
                      Number(cursorInfo.width) + " " + Number(cursorInfo.height));
    }

    void OnSelectionChange(std::u16string text, int start, int end) override
    {
        Hooks::Record("imf.selection " + ToUtf8(text) + " " + std::to_string(start) + " " + std::to_string(end));
    }

private:
    template <typename Call>
    void PostToListener(Call call)
    {
        thread_.Post([this, call] {
            std::shared_ptr<IMFTextListenerAdapter> listener;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                listener = listener_;
            }
            if (listener != nullptr) {
                call(*listener);
            }
        });
    }

    bool OnInject(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (listener_ == nullptr) {
                return false;
            }
        }
        std::istringstream words(event);
        std::string verb;
        words >> verb;
        if (verb == "insert") {
            std::string text;
            std::getline(words >> std::ws, text);
            std::u16string wide = ToUtf16(text);
            PostToListener([wide](IMFTextListenerAdapter& target) { target.InsertText(wide); });
            return true;
        }
        if (verb == "send_key") {
            PostToListener([](IMFTextListenerAdapter& target) { target.SendKeyEventFromInputMethod(); });
            return true;
        }
        int32_t first = 0;
        if (!(words >> first)) {
            return false;
        }
        if (verb == "delete_forward") {
            PostToListener([first](IMFTextListenerAdapter& target) { target.DeleteForward(first); });
        } else if (verb == "delete_backward") {
            PostToListener([first](IMFTextListenerAdapter& target) { target.DeleteBackward(first); });
        } else if (verb == "function_key") {
            PostToListener([first](IMFTextListenerAdapter& target) { target.SendFunctionKey(first); });
        } else if (verb == "move_cursor") {
            PostToListener([first](IMFTextListenerAdapter& target) { target.MoveCursor(first); });
        } else if (verb == "keyboard_status") {
            PostToListener([first](IMFTextListenerAdapter& target) {
                target.SendKeyboardStatus(static_cast<IMFAdapterKeyboardStatus>(first));
            });
        } else if (verb == "keyboard_shown") {
            PostToListener([first](IMFTextListenerAdapter& target) { target.SetKeyboardStatus(first != 0); });
        } else if (verb == "select") {
            int32_t second = 0;
            if (!(words >> second)) {
                return false;
            }
            PostToListener([first, second](IMFTextListenerAdapter& target) { target.HandleSetSelection(first, second); });
        } else {
            return false;
        }
        return true;
    }

    std::mutex mutex_;
    std::shared_ptr<IMFTextListenerAdapter> listener_;
    int injector_ = 0;
    TaskThread thread_;
};

}  // namespace

std::unique_ptr<IMFAdapter> MakeIMFAdapter()
{
    return std::make_unique<IMFAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
