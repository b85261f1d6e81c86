#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brivon::state {

class Container;
class ElementBase;

// keepAlive holders live as long as their container; autoDispose holders are disposed when
// nothing listens to them or watches them any more.
enum class Lifetime { keepAlive, autoDispose };

// The recipe of a state holder. Recipes are immutable and usually global constants; the holders
// built from them live in a Container, one per recipe, so containers never share state.
// A recipe is identified by its address.
class ProviderBase {
public:
    ProviderBase(std::string name, Lifetime lifetime) : name_(std::move(name)), lifetime_(lifetime) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    const std::string& name() const { return name_; }
    Lifetime lifetime() const { return lifetime_; }

private:
    friend class Container;
    virtual std::unique_ptr<ElementBase> createElement(Container& container) const = 0;

    std::string name_;
    Lifetime lifetime_;
};

// Makes a container build a recipe's holder differently (a test's store folder, an engine's
// own service), while readers keep using the recipe itself.
struct Override {
    const ProviderBase* provider;
    std::function<std::unique_ptr<ElementBase>(Container&)> createElement;
};

}  // namespace brivon::state
