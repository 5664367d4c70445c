#include "cef_delegate/pexa_context_menu_objects.h"

#include <unordered_map>

namespace MIVO {
namespace Pexa {
namespace {

using Table = std::unordered_map<int32_t, int32_t>;

struct MenuTables {
    Table type_flags = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 16}, {32, 32}};
    Table media_type = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {5, 0}, {6, 0}};
    Table edit_flags = {{0, 0}, {4, 1}, {8, 2}, {16, 4}, {64, 8}};
    Table quick_menu_flags = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 16}};
    Table input_field_type = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    Table source_type = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 2}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}};
    Table event_flags = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 16}, {32, 32}, {64, 64}};
    Table command_id = {{0, 221}, {1, 113}, {2, 114}, {3, 112}, {4, 116}, {5, 115}};
};

// Built before any menu and never changed.
const MenuTables kTables;

int32_t Lookup(const Table& table, int32_t key, int32_t absent)
{
    auto it = table.find(key);
    return it == table.end() ? absent : it->second;
}

int32_t Translate(const Table& table, int32_t flags)
{
    int32_t result = 0;
    for (const auto& entry : table) {
        if ((flags & entry.first) != 0) result |= entry.second;
    }
    return result;
}

int32_t Scale(int value, float ratio) { return static_cast<int32_t>(static_cast<float>(value) * ratio); }

}  // namespace

int32_t TranslateMenuValue(MenuTable table, int32_t value)
{
    switch (table) {
        case MenuTable::kTypeFlags: return Translate(kTables.type_flags, value);
        case MenuTable::kMediaType: return Lookup(kTables.media_type, value, 0);
        case MenuTable::kEditFlags: return Translate(kTables.edit_flags, value);
        case MenuTable::kQuickMenuFlags: return Translate(kTables.quick_menu_flags, value);
        case MenuTable::kInputFieldType: return Lookup(kTables.input_field_type, value, 0);
        case MenuTable::kSourceType: return Lookup(kTables.source_type, value, 0);
        case MenuTable::kEventFlags: return Translate(kTables.event_flags, value);
        case MenuTable::kCommandId: return Lookup(kTables.command_id, value, MENU_ID_USER_FIRST);
    }
    return 0;
}

int32_t PexaContextMenuParamsImpl::GetXCoord() { return params_ ? Scale(params_->GetXCoord(), display_ratio_) : -1; }
int32_t PexaContextMenuParamsImpl::GetYCoord() { return params_ ? Scale(params_->GetYCoord(), display_ratio_) : -1; }

int32_t PexaContextMenuParamsImpl::GetTypeFlags()
{
    return params_ ? TranslateMenuValue(MenuTable::kTypeFlags, params_->GetTypeFlags()) : 0;
}

std::string PexaContextMenuParamsImpl::GetLinkUrl() { return params_ ? params_->GetLinkUrl().ToString() : ""; }

std::string PexaContextMenuParamsImpl::GetUnfilteredLinkUrl()
{
    return params_ ? params_->GetUnfilteredLinkUrl().ToString() : "";
}

std::string PexaContextMenuParamsImpl::GetSourceUrl() { return params_ ? params_->GetSourceUrl().ToString() : ""; }
bool PexaContextMenuParamsImpl::HasImageContents() { return params_ && params_->HasImageContents(); }
std::string PexaContextMenuParamsImpl::GetTitleText() { return params_ ? params_->GetTitleText().ToString() : ""; }
std::string PexaContextMenuParamsImpl::GetPageUrl() { return params_ ? params_->GetPageUrl().ToString() : ""; }

int32_t PexaContextMenuParamsImpl::GetMediaType()
{
    return params_ ? TranslateMenuValue(MenuTable::kMediaType, params_->GetMediaType()) : 0;
}

bool PexaContextMenuParamsImpl::IsEditable() { return params_ && params_->IsEditable(); }

int32_t PexaContextMenuParamsImpl::GetEditStateFlags()
{
    return params_ ? TranslateMenuValue(MenuTable::kEditFlags, params_->GetEditStateFlags()) : 0;
}

int32_t PexaContextMenuParamsImpl::GetSourceType()
{
    return params_ ? TranslateMenuValue(MenuTable::kSourceType, params_->GetSourceType()) : 0;
}

int32_t PexaContextMenuParamsImpl::GetInputFieldType()
{
    return params_ ? TranslateMenuValue(MenuTable::kInputFieldType, params_->GetInputFieldType()) : 0;
}

std::string PexaContextMenuParamsImpl::GetSelectionText()
{
    return params_ ? params_->GetSelectionText().ToString() : "";
}

PexaQuickMenuParamsImpl::PexaQuickMenuParamsImpl(int32_t x, int32_t y, int32_t width, int32_t height,
                                                 int32_t edit_flags)
    : x_(x), y_(y), width_(width), height_(height),
      edit_flags_(TranslateMenuValue(MenuTable::kQuickMenuFlags, edit_flags))
{
}

std::shared_ptr<PexaTouchHandleState> PexaQuickMenuParamsImpl::GetTouchHandleState(int32_t type)
{
    switch (type) {
        case 0: return insert_handle_;
        case 1: return begin_handle_;
        case 2: return end_handle_;
        default: return nullptr;
    }
}

void PexaQuickMenuParamsImpl::SetTouchHandleState(std::shared_ptr<PexaTouchHandleState> state, int32_t type)
{
    switch (type) {
        case 0: insert_handle_ = std::move(state); break;
        case 1: begin_handle_ = std::move(state); break;
        case 2: end_handle_ = std::move(state); break;
        default: break;
    }
}

void PexaContextMenuCallbackImpl::Continue(int32_t command_id, int32_t event_flags)
{
    if (callback_) {
        callback_->Continue(TranslateMenuValue(MenuTable::kCommandId, command_id),
                            TranslateMenuValue(MenuTable::kEventFlags, event_flags));
    }
}

void PexaContextMenuCallbackImpl::Cancel()
{
    if (callback_) callback_->Cancel();
}

void PexaQuickMenuCallbackImpl::Continue(int32_t command_id, int32_t event_flags)
{
    if (callback_) callback_->Continue(command_id, TranslateMenuValue(MenuTable::kEventFlags, event_flags));
}

void PexaQuickMenuCallbackImpl::Cancel()
{
    if (callback_) callback_->Cancel();
}

}  // namespace Pexa
}  // namespace MIVO
