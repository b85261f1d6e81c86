#pragma once

#include "Container.h"
#include "Element.h"
#include "ProviderBase.h"
#include "Ref.h"

#include <functional>
#include <memory>
#include <string>

namespace brivon::state {

// A derived holder: its value is what `build` computes from the holders it watches, and it is
// recomputed whenever one of them changes. A build that throws leaves the error for readers
// until a watched holder changes or the holder is invalidated; holders that watch it and its
// listeners hear the failure, and the recovery, as changes.
template <class T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Build = std::function<T(Ref&)>;

    class Element : public ValueElement<T> {
    public:
        Element(Container& container, const Provider& provider, Build build)
            : ValueElement<T>(container, provider), build_(std::move(build)) {}

    private:
        void performBuild(Ref& ref) override { this->publish(build_(ref)); }
        Build build_;
    };
    using ElementType = Element;

    Provider(std::string name, Build build, Lifetime lifetime = Lifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime), build_(std::move(build)) {}

    Override overrideWith(Build build) const {
        return {this, [this, build](Container& container) { return std::make_unique<Element>(container, *this, build); }};
    }
    Override overrideWithValue(T value) const {
        return overrideWith([value](Ref&) { return value; });
    }

private:
    std::unique_ptr<ElementBase> createElement(Container& container) const override {
        return std::make_unique<Element>(container, *this, build_);
    }

    Build build_;
};

}  // namespace brivon::state
