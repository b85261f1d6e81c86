#pragma once

#include <QWidget>

namespace brivon {

// The page shown while the session is restored: the application's symbol, 72 wide, centred.
class AuthSplash : public QWidget {
public:
    AuthSplash(const QString& assetFolder, QWidget* parent = nullptr);
};

}  // namespace brivon
