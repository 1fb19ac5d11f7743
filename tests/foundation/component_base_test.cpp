// ComponentBase, Component and SimpleComponent: counting, lookup results,
// layout, aggregation under an outer unknown and BeforeDestroy.
#include "foundation/component_base.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Checks reference counting, interface lookup and teardown of the component templates through
// small probe classes. A Tally on the test's stack outlives the object under test and records its
// BeforeDestroy and destructor calls, so the checks can still read it after the object is gone.
// Objects start at count 0, so each test takes a reference before it queries or releases. The
// later cases add a second interface, hand the counting over to an outer object, and repeat the
// basic checks on the simpler one-interface template.
struct Probe : IUnknown {
    virtual int ZV_STDCALL Value() = 0;
};
struct Extra : IUnknown {
    virtual int ZV_STDCALL Other() = 0;
};
inline constexpr Guid IID_Probe{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from IID_Probe in the last byte alone (9 instead of 8), so a lookup that compared less
// than the whole Guid would confuse the two.
inline constexpr Guid IID_Extra{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

struct Tally {
    int before_destroy = 0;
    int destroyed = 0;
    // Counts destructor runs that found before_destroy at exactly 1. A missing BeforeDestroy call
    // and a repeated one both leave it at 0.
    int destroyed_after_before = 0;
};

class ProbeObject final : public Component<Probe, IID_Probe> {
  public:
    explicit ProbeObject(Tally* tally) : tally_(tally) {}
    // Runs inside the final Release, so the Tally must still be alive at that point.
    ~ProbeObject() override {
        ++tally_->destroyed;
        if (tally_->before_destroy == 1) ++tally_->destroyed_after_before;
    }
    int ZV_STDCALL Value() override { return 42; }
    void BeforeDestroy() override { ++tally_->before_destroy; }

  private:
    Tally* tally_;
};

class TwoInterfaces final : public Component<Probe, IID_Probe, Extra> {
  public:
    int ZV_STDCALL Value() override { return 1; }
    int ZV_STDCALL Other() override { return 2; }
    // Replaces the lookup of the base because this class answers for two interfaces. Both
    // identifiers have to be in the table, as a query for the primary interface also passes
    // through here.
    HResult InnerQueryInterface(const Guid& iid, void** out) override {
        // Each cast picks the base subobject with the matching vtable. The caller gets the address
        // as void* and casts it straight to the interface, so a plain this would lead to the wrong
        // functions for Extra.
        return AnswerQuery(
            iid, out,
            {{&IID_Probe, static_cast<Probe*>(this)}, {&IID_Extra, static_cast<Extra*>(this)}});
    }
};

// An outer object that counts on its own and answers every query with a
// recognisable status.
class Outer final : public SimpleComponent<IUnknown, IID_IUnknown> {
  public:
    // Hides the normal lookup: E_NOTIMPL differs from the E_NOINTERFACE of a failed lookup, so a
    // caller can tell that this object gave the answer. Counting still comes from SimpleComponent.
    HResult ZV_STDCALL QueryInterface(const Guid&, void** out) override {
        ++queries;
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    int queries = 0;
};

TEST(ComponentBaseTest, CountsFromZeroAndTheLastReleaseDestroys) {
    Tally tally;
    // Has to come from new, because the last Release destroys the object.
    auto* object = new ProbeObject(&tally);
    EXPECT_EQ(object->ReferenceCount(), 0);
    EXPECT_EQ(object->AddRef(), 1u);

    void* unknown = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(object->ReferenceCount(), 2);
    void* probe = nullptr;
    // Queries through the pointer just obtained, which shows that the interfaces lead to each
    // other and share one count, now 3.
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->QueryInterface(IID_Probe, &probe), S_OK);
    EXPECT_EQ(object->ReferenceCount(), 3);

    EXPECT_EQ(static_cast<Probe*>(probe), object->PrimaryInterface());
    EXPECT_EQ(unknown, object->InnerUnknown());
    // The identity pointer is the base part of the object, not its primary interface, so the two
    // addresses differ although both belong to one object.
    EXPECT_NE(unknown, probe);
    EXPECT_EQ(static_cast<Probe*>(probe)->Value(), 42);

    // The three references are given back through three different pointers, 3 to 2 to 1 to 0, and
    // only the last one may destroy the object.
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 2u);
    EXPECT_EQ(static_cast<Probe*>(probe)->Release(), 1u);
    EXPECT_EQ(tally.destroyed, 0);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_EQ(tally.before_destroy, 1);
    EXPECT_EQ(tally.destroyed_after_before, 1);
}

TEST(ComponentBaseTest, QueryFailures) {
    Tally tally;
    auto* object = new ProbeObject(&tally);
    object->AddRef();
    // Starts as a non-null value so that the check below proves the failed query cleared it.
    void* out = &tally;
    EXPECT_EQ(object->QueryInterface(IID_Extra, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object->InnerQueryInterface(IID_Probe, nullptr), E_POINTER);
    // None of the four failed queries may leave a reference behind; one stray AddRef would keep
    // the object alive past the Release below.
    EXPECT_EQ(object->ReferenceCount(), 1);
    object->Release();
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(ComponentBaseTest, PrimaryInterfaceFirstThenTheBasePart) {
    Tally tally;
    ProbeObject object(&tally);
    object.AddRef();  // held by this scope, never released to 0
    const char* start = reinterpret_cast<const char*>(&object);
    EXPECT_EQ(reinterpret_cast<const char*>(object.PrimaryInterface()), start);
    // The primary interface has no data members and takes up one vtable pointer, so the base part
    // begins sizeof(void*) bytes in, for example at offset 4 in a 32-bit build.
    EXPECT_EQ(reinterpret_cast<const char*>(object.InnerUnknown()), start + sizeof(void*));
}

TEST(ComponentBaseTest, FurtherInterfacesAnswerThroughTheSameObject) {
    auto* object = new TwoInterfaces;
    object->AddRef();
    void* extra = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_Extra, &extra), S_OK);
    EXPECT_EQ(static_cast<Extra*>(extra)->Other(), 2);
    void* probe = nullptr;
    ASSERT_EQ(static_cast<Extra*>(extra)->QueryInterface(IID_Probe, &probe), S_OK);
    EXPECT_EQ(static_cast<Probe*>(probe)->Value(), 1);
    EXPECT_EQ(object->ReferenceCount(), 3);
    static_cast<Extra*>(extra)->Release();
    static_cast<Probe*>(probe)->Release();
    EXPECT_EQ(object->Release(), 0u);
}

TEST(ComponentBaseTest, AggregatedObjectForwardsToTheOuterUnknown) {
    auto* outer = new Outer;
    outer->AddRef();
    Tally tally;
    auto* inner = new ProbeObject(&tally);
    // Must use the inner count: once the outer unknown is set, AddRef goes to the outer object and
    // would no longer keep this one alive.
    inner->InnerAddRef();  // the outer object's reference to its inner part
    inner->SetOuterUnknown(outer);

    EXPECT_EQ(inner->AddRef(), 2u);  // the outer's count
    EXPECT_EQ(outer->ReferenceCount(), 2);
    // The outer count goes 1, 2, 3 here and back to 1 with the two releases, while the inner count
    // stays at 1 throughout.
    EXPECT_EQ(inner->InnerUnknown()->AddRef(), 3u);
    EXPECT_EQ(inner->ReferenceCount(), 1);
    EXPECT_EQ(inner->Release(), 2u);
    EXPECT_EQ(inner->InnerUnknown()->Release(), 1u);
    EXPECT_EQ(inner->ReferenceCount(), 1);

    void* out = nullptr;
    EXPECT_EQ(inner->QueryInterface(IID_Probe, &out), E_NOTIMPL);  // unchanged from the outer
    EXPECT_EQ(outer->queries, 1);
    // The outer object itself still reaches the inner interfaces.
    ASSERT_EQ(inner->InnerQueryInterface(IID_Probe, &out), S_OK);
    EXPECT_EQ(outer->ReferenceCount(), 2);  // the answer's AddRef is delegated too
    // Drops the outer reference taken by the lookup, 2 back to 1. Without it the outer Release at
    // the end would not reach 0.
    static_cast<Probe*>(out)->Release();

    // Ends the inner object through its own count, 1 to 0, while the outer object is still alive.
    EXPECT_EQ(inner->InnerRelease(), 0u);
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_EQ(outer->Release(), 0u);
}

class CountedProbe final : public SimpleComponent<Probe, IID_Probe> {
  public:
    explicit CountedProbe(int* destroyed) : destroyed_(destroyed) {}
    ~CountedProbe() override { ++*destroyed_; }
    int ZV_STDCALL Value() override { return 7; }

  private:
    int* destroyed_;
};

TEST(SimpleComponentTest, OneInterfaceCountedDirectly) {
    int destroyed = 0;
    auto* object = new CountedProbe(&destroyed);
    EXPECT_EQ(object->ReferenceCount(), 0);
    EXPECT_EQ(object->AddRef(), 1u);
    void* unknown = nullptr;
    void* probe = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(object->QueryInterface(IID_Probe, &probe), S_OK);
    // With a single interface and no separate base part, both queries return the same address,
    // unlike ProbeObject above.
    EXPECT_EQ(unknown, probe);
    EXPECT_EQ(object->ReferenceCount(), 3);
    void* out = &destroyed;
    EXPECT_EQ(object->QueryInterface(IID_Extra, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_Probe, nullptr), E_POINTER);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    // The object may be destroyed through an interface pointer as well. After this call object,
    // unknown and probe all dangle.
    EXPECT_EQ(static_cast<Probe*>(probe)->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace zv
