#pragma once

#include "media/FileOps.h"

namespace brivon {

// A deleted project that left the list whole while some of its files stayed on the disk: the
// system refused to remove them. The kind and subject are those of the first refusal; what
// stays goes with a later listing.
class FilesLeftBehind : public FileError {
public:
    explicit FilesLeftBehind(const FileError& refusal)
        : FileError(QStringLiteral("[project] projeto excluído, arquivos ficaram: ") + QString::fromStdString(refusal.what()),
                    refusal.kind(), refusal.subject()) {}
};

}  // namespace brivon
