#pragma once

#include <QString>

namespace brivon {

// A file size as the media tiles show it: below 1 MiB in whole KB, below 1 GiB in MB with one
// decimal, else in GB with one decimal (1,048,575 bytes: "1024 KB"; 1,048,576: "1.0 MB").
QString mediaSizeText(qint64 bytes);

}  // namespace brivon
