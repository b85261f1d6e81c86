#pragma once

#include "ProviderBase.h"

namespace brivon::state {

// Sees every holder of a container come, change and go. Values arrive type-erased; an observer
// that knows a recipe reads them with valueOf.
class ContainerObserver {
public:
    virtual ~ContainerObserver() = default;
    virtual void didAddProvider(const ProviderBase& /*provider*/) {}
    virtual void didUpdateProvider(const ProviderBase& /*provider*/, const void* /*previous*/,
                                   const void* /*next*/) {}
    virtual void didDisposeProvider(const ProviderBase& /*provider*/) {}
};

// The value behind an observer's pointer when `changed` is the recipe `provider`, else null.
template <class P>
const typename P::Value* valueOf(const P& provider, const ProviderBase& changed, const void* value) {
    return &provider == &changed ? static_cast<const typename P::Value*>(value) : nullptr;
}

}  // namespace brivon::state
