/*
 * Turns a picture into an edge map, traces contours on it and keeps those that pass a chain of
 * tests as four-cornered outlines. The cheap area test comes first and the walk along the edge
 * pixels near the end, so that small contours cost little. Corner order is fixed before the tests
 * that pair sides or compare outlines, since those go by index. The work is done in pixels until
 * the last step, which normalises the corners that are left.
 */
#include "RectangleDetector.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivon::host {

namespace {

using PixelQuad = std::array<cv::Point2d, 4>;

// An accepted outline: corners in pixels, in the order that ordered() gives, and its bounding box
// as a share of the picture's area, used for ranking.
struct Candidate {
    PixelQuad corners;
    double boxArea = 0;
};

double distance(const cv::Point2d& a, const cv::Point2d& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Corners of a convex polygon in the order top-left, top-right, bottom-right, bottom-left, with
// y pointing down: clockwise as shown, starting at the corner nearest the top-left.
PixelQuad ordered(const std::vector<cv::Point>& polygon) {
    cv::Point2d centre;
    // The mean of the four corners; the fixed 4 relies on detect() passing polygons of exactly
    // four points.
    for (const cv::Point& p : polygon) centre += cv::Point2d(p) / 4.0;
    PixelQuad corners;
    for (std::size_t i = 0; i < 4; ++i) corners[i] = polygon[i];
    // With y pointing down, a growing atan2 angle turns clockwise on screen: up is -90°, right 0°,
    // down 90°.
    std::sort(corners.begin(), corners.end(), [&centre](const cv::Point2d& a, const cv::Point2d& b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
    });
    const auto first = std::min_element(corners.begin(), corners.end(),
                                        [](const cv::Point2d& a, const cv::Point2d& b) { return a.x + a.y < b.x + b.y; });
    // Moves the corner with the smallest x + y to the front and keeps the clockwise order.
    std::rotate(corners.begin(), first, corners.end());
    return corners;
}

bool cornersNearRight(const PixelQuad& q, double tolerance) {
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d toPrevious = q[(i + 3) % 4] - q[i];
        const cv::Point2d toNext = q[(i + 1) % 4] - q[i];
        const double lengths = std::hypot(toPrevious.x, toPrevious.y) * std::hypot(toNext.x, toNext.y);
        if (lengths <= 0) return false;
        // Rounding can push the ratio just past 1, where acos gives NaN; NaN compares false below,
        // so the corner would pass.
        const double cosine = std::clamp(toPrevious.dot(toNext) / lengths, -1.0, 1.0);
        const double degrees = std::acos(cosine) * 180 / std::numbers::pi;
        if (std::abs(degrees - 90) > tolerance) return false;
    }
    return true;
}

// The share of points along the quad's sides, one per pixel, that fall on the edge map.
double outlineOnEdges(const PixelQuad& q, const cv::Mat& edges) {
    int hits = 0;
    int samples = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d from = q[i];
        const cv::Point2d to = q[(i + 1) % 4];
        const int steps = std::max(1, static_cast<int>(std::ceil(distance(from, to))));
        for (int s = 0; s < steps; ++s) {
            // Stops short of `to`, which the next side samples as its own start, so that corners
            // count once.
            const cv::Point2d p = from + (to - from) * (static_cast<double>(s) / steps);
            const int x = std::clamp(static_cast<int>(std::lround(p.x)), 0, edges.cols - 1);
            const int y = std::clamp(static_cast<int>(std::lround(p.y)), 0, edges.rows - 1);
            ++samples;
            if (edges.at<std::uint8_t>(y, x) != 0) ++hits;
        }
    }
    return samples > 0 ? static_cast<double>(hits) / samples : 0;
}

// The two sides of an edge line each give an outline of their own: the same rectangle.
bool sameRectangle(const PixelQuad& a, const PixelQuad& b, double tolerance) {
    // Comparing index by index works because both quads come from ordered().
    for (std::size_t i = 0; i < 4; ++i)
        if (distance(a[i], b[i]) > tolerance) return false;
    return true;
}

cv::Mat edgeMap(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // Wraps the pixels of `grey` without a copy, so `grey` must outlive it; the stride is passed
    // because QImage rows can be padded.
    const cv::Mat pixels(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                         static_cast<std::size_t>(grey.bytesPerLine()));
    cv::Mat smooth;
    cv::GaussianBlur(pixels, smooth, cv::Size(5, 5), 0);
    // Thresholds follow the picture's contrast: Otsu's split between dark and light.
    cv::Mat ignored;
    const double split = cv::threshold(smooth, ignored, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat edges;
    // A split of 120 gives 30 and 60; the floors of 10 and 20 apply to pictures so dark that the
    // split falls below 40.
    cv::Canny(smooth, edges, std::max(10.0, split / 4), std::max(20.0, split / 2));
    // Closes one-pixel gaps, so that an outline stays one closed contour.
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    return edges;
}

}  // namespace

std::vector<RectangleDetector::Quad> RectangleDetector::detect(const QImage& picture, const Settings& settings) {
    if (picture.isNull() || picture.width() < 8 || picture.height() < 8) return {};
    const cv::Mat edges = edgeMap(picture);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges.clone(), contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const double width = picture.width();
    const double height = picture.height();
    const double minSide = settings.minSize * std::min(width, height);
    std::vector<Candidate> found;
    for (const std::vector<cv::Point>& contour : contours) {
        // Sides of at least minSide at corners near right angles enclose more than this.
        if (std::abs(cv::contourArea(contour)) < minSide * minSide / 2) continue;
        std::vector<cv::Point> polygon;
        // The simplified outline may stray from the contour by 2% of its length: 20 pixels for a
        // perimeter of 1000.
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        if (polygon.size() != 4 || !cv::isContourConvex(polygon)) continue;
        const PixelQuad q = ordered(polygon);
        const double top = distance(q[0], q[1]);
        const double right = distance(q[1], q[2]);
        const double bottom = distance(q[2], q[3]);
        const double left = distance(q[3], q[0]);
        if (std::min({top, right, bottom, left}) < minSide) continue;
        const double across = (top + bottom) / 2;
        const double down = (left + right) / 2;
        if (std::min(across, down) / std::max(across, down) < settings.minAspect) continue;
        if (!cornersNearRight(q, settings.quadratureTolerance)) continue;
        if (outlineOnEdges(q, edges) < settings.minConfidence) continue;
        // For a shorter side of 300 pixels, corners up to 15 apart count as the same; the first
        // outline found wins.
        const double tolerance = std::max(6.0, 0.05 * std::min(across, down));
        if (std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return sameRectangle(c.corners, q, tolerance); }))
            continue;
        double minX = width, minY = height, maxX = 0, maxY = 0;
        for (const cv::Point2d& p : q) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        // A box half as wide and half as high as the picture scores 0.25.
        found.push_back({q, (maxX - minX) / width * (maxY - minY) / height});
    }

    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.boxArea > b.boxArea; });
    // A negative maxResults counts as 0 and gives an empty list.
    if (found.size() > static_cast<std::size_t>(std::max(settings.maxResults, 0))) found.resize(std::max(settings.maxResults, 0));
    std::vector<Quad> quads;
    quads.reserve(found.size());
    for (const Candidate& c : found) {
        Quad quad;
        // Pixel centres, normalised to the picture.
        for (std::size_t i = 0; i < 4; ++i) quad[i] = QPointF((c.corners[i].x + 0.5) / width, (c.corners[i].y + 0.5) / height);
        quads.push_back(quad);
    }
    return quads;
}

}  // namespace brivon::host
