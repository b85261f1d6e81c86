#pragma once

#include <memory>
#include <stdexcept>

namespace brivon {

// Base of the document records that live in a std::shared_ptr<const T>: the record stays an
// aggregate (built with designated initializers) and can hand out its own pointer, so that an
// operation that changes nothing answers the very same object.
template <class T>
struct SharedRecord : std::enable_shared_from_this<T> {
    SharedRecord() = default;
    SharedRecord(const SharedRecord&) = default;
    SharedRecord& operator=(const SharedRecord&) = default;
    ~SharedRecord() = default;

    using Ptr = std::shared_ptr<const T>;

    // The record, shared as every record is.
    static Ptr make(T record) { return std::make_shared<const T>(std::move(record)); }

    // This record's own pointer; only records built through make have one.
    Ptr self() const {
        Ptr pointer = this->weak_from_this().lock();
        if (!pointer) throw std::logic_error("[model] registro usado fora de um shared_ptr");
        return pointer;
    }
};

}  // namespace brivon
