#pragma once

#include "SettingsSection.h"

namespace brivon {

// The product line with its version and "Copy info", and the product's and maker's links.
class AboutSection : public SettingsSection {
    Q_OBJECT

public:
    AboutSection(state::Container& container, QWidget* parent);

    // What "Copy info" puts on the clipboard.
    QString copyInfo() const;

protected:
    void build(QVBoxLayout& column) override;

private:
    void open(const QUrl& link);
};

}  // namespace brivon
