// ComponentBase, the shared base part of the component objects: reference
// count, optional outer unknown (aggregation) and interface lookup in the COM
// manner; Component<Interface, iid> puts a primary interface in front of it,
// and SimpleComponent<Interface, iid> is the smaller form for objects with one
// interface and no aggregation.
//
// Object layout of a Component: the primary interface part (its table pointer)
// first, then the ComponentBase part (table pointer, count, outer unknown),
// then the class's own fields. The ComponentBase part is the inner unknown:
// QueryInterface(IID_IUnknown) answers its address, QueryInterface(iid) the
// primary interface's.
//
// Counting: a new object has count 0; its creator AddRefs it once and owns that
// reference. The Release that brings the count to 0 calls BeforeDestroy and
// deletes the object, so components live on the heap (new), or in a scope as a
// ScopedComponent, which holds its creator's reference until the scope ends. A
// plain object in a scope (count 0) is destroyed by the first Release that
// anyone it is lent to makes; use ScopedComponent instead.
//
// Aggregation: after SetOuterUnknown(outer) every QueryInterface, AddRef and
// Release reached through any interface of the object goes to the outer
// unknown (which is not counted by the inner object). The outer object itself
// reaches the inner object through InnerQueryInterface, InnerAddRef and
// InnerRelease.
//
// Usage, one interface:
//
//     struct Greeter : IUnknown {                      // slots 0..2, then own
//         virtual HResult ZV_STDCALL Greet() = 0;
//     };
//     inline constexpr Guid IID_Greeter{...};
//
//     class GreeterObject final : public Component<Greeter, IID_Greeter> {
//     public:
//         HResult ZV_STDCALL Greet() override { return S_OK; }
//     private:
//         int greetings_ = 0;                          // fields after the bases
//     };
//
//     auto* greeter = new (std::nothrow) GreeterObject;  // count 0
//     greeter->AddRef();                                 // the creator's reference
//     ...
//     greeter->Release();                                // 0: destroyed
//
// With further interfaces, list them after the primary one and answer them in
// InnerQueryInterface:
//
//     class Both final : public Component<Archiver, IID_Archiver, DataSink> {
//         HResult InnerQueryInterface(const Guid& iid, void** out) override {
//             return AnswerQuery(iid, out, {{&IID_Archiver, static_cast<Archiver*>(this)},
//                                           {&IID_DataSink, static_cast<DataSink*>(this)}});
//         }
//     };
//
// Concurrency: counts change only through interlocked operations; a surviving
// object's returned count is informational. Destruction runs on the thread of
// the last Release.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "foundation/interlocked.h"
#include "foundation/unknown.h"

namespace zv {

// One answer of AnswerQuery: an identifier and the interface pointer it gives.
struct InterfaceEntry {
    const Guid* iid;
    void* pointer;
};

class ComponentBase : public IUnknown {
  public:
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Delegating: to the outer unknown when one is set, else to the Inner*
    // operations. QueryInterface: S_OK, E_NOINTERFACE (out set to null) or
    // E_POINTER (null out, nothing changed).
    HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t ZV_STDCALL AddRef() override;
    std::uint32_t ZV_STDCALL Release() override;

    virtual ~ComponentBase();

    // The object's own lookup; every concrete class supplies it (Component
    // does for its primary interface).
    virtual HResult InnerQueryInterface(const Guid& iid, void** out) = 0;
    // Interlocked increment; the new count.
    virtual std::uint32_t InnerAddRef();
    // Interlocked decrement; at 0 BeforeDestroy, then delete. The new count.
    virtual std::uint32_t InnerRelease();
    // Kept for the table's shape; answers 0 and is not replaced by any class.
    virtual HResult Reserved();
    // Called once, right before the last Release destroys the object.
    virtual void BeforeDestroy();

    // Aggregates the object under outer (null: stand-alone again). Set it
    // before handing out any interface pointer. outer is not AddRef'd.
    void SetOuterUnknown(IUnknown* outer) { outer_ = outer; }
    IUnknown* OuterUnknown() const { return outer_; }

    // The inner reference count (a plain read; for tests and diagnostics).
    CountWord ReferenceCount() const { return count_; }

  protected:
    ComponentBase() = default;

    // The usual InnerQueryInterface: null out gives E_POINTER; IID_IUnknown
    // gives this ComponentBase part; an identifier of entries gives its
    // pointer; both AddRef through the delegating AddRef. Anything else:
    // out = null, E_NOINTERFACE.
    HResult AnswerQuery(const Guid& iid, void** out, std::initializer_list<InterfaceEntry> entries);

  private:
    CountWord count_ = 0;
    IUnknown* outer_ = nullptr;
};

// A component whose primary interface Primary (answered as iid) stands first
// in the object, followed by Others (answer them by overriding
// InnerQueryInterface) and the ComponentBase part. The IUnknown slots of every
// interface go to ComponentBase's delegating operations.
template <class Primary, const Guid& iid, class... Others>
class Component : public Primary, public Others..., public ComponentBase {
  public:
    HResult ZV_STDCALL QueryInterface(const Guid& id, void** out) final {
        return ComponentBase::QueryInterface(id, out);
    }
    std::uint32_t ZV_STDCALL AddRef() final { return ComponentBase::AddRef(); }
    std::uint32_t ZV_STDCALL Release() final { return ComponentBase::Release(); }

    HResult InnerQueryInterface(const Guid& id, void** out) override {
        return AnswerQuery(id, out, {{&iid, static_cast<Primary*>(this)}});
    }

    // The primary interface and the inner unknown of this object.
    Primary* PrimaryInterface() { return this; }
    IUnknown* InnerUnknown() { return static_cast<ComponentBase*>(this); }

  protected:
    Component() = default;
};

// The smaller form: one interface, no aggregation, the count right after the
// table pointer. QueryInterface answers IID_IUnknown and iid with the object
// itself (same results and codes as ComponentBase); the Release that reaches 0
// deletes the object. A virtual destructor is added after the interface's own
// slots (or takes the place of the interface's own final destructor slot).
template <class Interface, const Guid& iid>
class SimpleComponent : public Interface {
  public:
    SimpleComponent(const SimpleComponent&) = delete;
    SimpleComponent& operator=(const SimpleComponent&) = delete;

    HResult ZV_STDCALL QueryInterface(const Guid& id, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualGuid(id, IID_IUnknown) || IsEqualGuid(id, iid)) {
            AddRef();
            *out = static_cast<Interface*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t ZV_STDCALL AddRef() override {
        return static_cast<std::uint32_t>(AtomicIncrement(&count_));
    }
    std::uint32_t ZV_STDCALL Release() override {
        const CountWord count = AtomicDecrement(&count_);
        if (count > 0) return static_cast<std::uint32_t>(count);
        delete this;
        return 0;
    }

    // The reference count (a plain read; for tests and diagnostics).
    CountWord ReferenceCount() const { return count_; }

  protected:
    SimpleComponent() = default;
    virtual ~SimpleComponent() = default;

    // True while more than one reference is held: the object is shared.
    bool IsShared() const { return count_ > 1; }

  private:
    CountWord count_ = 0;
};

// A component kept in a scope (on the stack or as a member) instead of on the
// heap: it takes its creator's reference at construction and is destroyed with
// its scope, so the holders it is lent to may AddRef and Release it in pairs
// but must not keep it beyond the scope.
//
//     ScopedComponent<ByteReaderObject> reader;
//     reader.Parse(bytes, size, table);
template <class T>
class ScopedComponent final : public T {
  public:
    template <class... Args>
    explicit ScopedComponent(Args&&... args) : T(std::forward<Args>(args)...) {
        T::AddRef();
    }
};

}  // namespace zv
