#include "PreferenceStore.h"

namespace brivon {

const state::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider{
    "preferenceStore", [](state::Ref&) { return std::make_shared<PreferenceStore>(); }};

namespace {
std::string describeKey(const QString& key) {
    return ("\"" + key + "\"").toStdString();
}
}  // namespace

PreferenceStore::PreferenceStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brivon"),
                                            QStringLiteral("Brivon"))) {}

PreferenceStore::PreferenceStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

QVariant PreferenceStore::raw(const QString& key) const {
    return settings_->value(keyPrefix + key);
}

bool PreferenceStore::contains(const QString& key) const {
    return settings_->contains(keyPrefix + key);
}

std::optional<QString> PreferenceStore::text(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw PreferenceStoreError("[settings] preferência não é texto: " + describeKey(key));
    return value.toString();
}

std::optional<bool> PreferenceStore::flag(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // INI files keep every value as text.
    const QString text = value.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    throw PreferenceStoreError("[settings] preferência não é booleana: " + describeKey(key));
}

std::optional<int> PreferenceStore::integer(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    if (!ok) throw PreferenceStoreError("[settings] preferência não é inteira: " + describeKey(key));
    return number;
}

void PreferenceStore::setText(const QString& key, const QString& value) {
    write(key, value);
}

void PreferenceStore::setFlag(const QString& key, bool value) {
    write(key, value);
}

void PreferenceStore::setInteger(const QString& key, int value) {
    write(key, value);
}

void PreferenceStore::remove(const QString& key) {
    settings_->remove(keyPrefix + key);
    commit();
}

void PreferenceStore::write(const QString& key, const QVariant& value) {
    settings_->setValue(keyPrefix + key, value);
    commit();
}

void PreferenceStore::commit() {
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        throw PreferenceStoreError("[settings] não foi possível gravar as preferências em " +
                                   settings_->fileName().toStdString());
}

}  // namespace brivon
