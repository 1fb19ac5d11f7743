// ComponentBase: delegation to the outer unknown, interlocked counting and the
// usual interface lookup.
#include "foundation/component_base.h"

namespace zv {

ComponentBase::~ComponentBase() = default;

HResult ZV_STDCALL ComponentBase::QueryInterface(const Guid& iid, void** out) {
    if (outer_ != nullptr) return outer_->QueryInterface(iid, out);
    return InnerQueryInterface(iid, out);
}

std::uint32_t ZV_STDCALL ComponentBase::AddRef() {
    if (outer_ != nullptr) return outer_->AddRef();
    return InnerAddRef();
}

std::uint32_t ZV_STDCALL ComponentBase::Release() {
    if (outer_ != nullptr) return outer_->Release();
    return InnerRelease();
}

std::uint32_t ComponentBase::InnerAddRef() {
    return static_cast<std::uint32_t>(AtomicIncrement(&count_));
}

std::uint32_t ComponentBase::InnerRelease() {
    // The decision rests on the value the decrement returned. Reading count_ again could see
    // another thread's change, or touch an object already deleted.
    const CountWord count = AtomicDecrement(&count_);
    if (count > 0) return static_cast<std::uint32_t>(count);
    // Called before delete, while the derived part still exists, so a derived override is reached;
    // from this base's destructor it would not be. The count is already 0 here, so an override
    // that takes and drops an inner reference would enter this branch again.
    BeforeDestroy();
    delete this;
    return 0;
}

HResult ComponentBase::Reserved() {
    return 0;
}

void ComponentBase::BeforeDestroy() {}

HResult ComponentBase::AnswerQuery(const Guid& iid, void** out,
                                   std::initializer_list<InterfaceEntry> entries) {
    if (out == nullptr) return E_POINTER;
    void* found = nullptr;
    if (IsEqualGuid(iid, IID_IUnknown)) {
        found = static_cast<IUnknown*>(this);
    } else {
        for (const InterfaceEntry& entry : entries) {
            if (IsEqualGuid(iid, *entry.iid)) {
                found = entry.pointer;
                break;
            }
        }
    }
    if (found == nullptr) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Delegates like the Release reached through the returned pointer, so both land on the same
    // count.
    AddRef();
    *out = found;
    return S_OK;
}

}  // namespace zv
