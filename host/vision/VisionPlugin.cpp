/*
 * Answers rectangle searches on photos. The call is checked first, then a pool job reads the photo
 * at a reduced size, searches it and packs the corners into nested lists. As the corners are
 * shares of the picture, they fit the full-size photo without being scaled back.
 */
#include "VisionPlugin.h"

#include "UprightPhoto.h"
#include "channels/ChannelNames.h"

#include <exception>

namespace brivon::host {

VisionPlugin::VisionPlugin(ui::Messenger hostMessenger)
    : workers_(threadCount, QStringLiteral("[visão] falha ao procurar retângulos numa foto:")),
      channel_(channelNames::vision, std::move(hostMessenger)) {
    channel_.setMethodCallHandler([this](ui::MethodCall call, ui::MethodResponder respond) { handle(call, respond); });
}

void VisionPlugin::handle(const ui::MethodCall& call, const ui::MethodResponder& respond) {
    const std::optional<QString> path = call.arguments.value("path").asString();
    if (call.method != u"detectRectangles" || !path) return respond.notImplemented();
    // Captures a copy of the path and no `this`; detect() is static, so the job touches nothing of
    // the plugin while it runs.
    workers_.answerLater(respond, [path = *path]() -> ui::ChannelValue {
        const auto point = [](const QPointF& p) { return ui::ChannelValue(ui::ChannelValue::List{p.x(), p.y()}); };
        ui::ChannelValue::List quads;
        for (const RectangleDetector::Quad& q : detect(path))
            quads.emplace_back(ui::ChannelValue::List{point(q[0]), point(q[1]), point(q[2]), point(q[3])});
        return quads;
    });
}

std::vector<RectangleDetector::Quad> VisionPlugin::detect(const QString& path) {
    const std::optional<QImage> photo = UprightPhoto::read(path, workingSize);
    if (!photo) return {};
    try {
        return RectangleDetector::detect(*photo);
    } catch (const std::exception&) {
        // A failed detection found nothing.
        return {};
    }
}

}  // namespace brivon::host
