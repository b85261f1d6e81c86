// The CPU frame renderer: the prepared layers of one frame drawn into straight-alpha RGBA8 on
// worker threads that each write only their own rows. It gives the picture the GPU draw list
// describes: design surface, cover fit, content transform, ellipse edge, mask,
// silhouette, effect images, luma key, opacity and group compositing.
#include "brivon_engine.h"
#include "brv_guard.h"
#include "brv_prepare.h"
#include "brv_render.h"
#include "brv_shade.h"
#include "brv_size.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace brv {
namespace {

constexpr int32_t maxJobs = 32;
// Rows a job draws at a time before moving on to its next stripe.
constexpr int32_t stripeRows = 16;

void drawEffect(const brv_fx& fx, const Target& target, int32_t y0, int32_t y1, double opacity, bool luma) {
    const Color tint = colorOf(fx.argb);
    // The tint is one colour: its share depends only on the image value.
    double share[256];
    for (int v = 0; v < 256; ++v) {
        share[v] = alphaOf(tint, v * opacity / 255, luma);
    }
    const double perValue = opacity / 255 * sharePerOpacity(tint, luma);
    const int32_t from = std::max(fx.y, y0);
    const int32_t to = std::min(fx.y + fx.height, y1);
    for (int32_t y = from; y < to; ++y) {
        const uint8_t* row = fx.image + static_cast<std::size_t>(y - fx.y) * static_cast<std::size_t>(fx.width);
        blendValues(target.at(fx.x, y), row, fx.width, tint, perValue, share);
    }
}

// One cell's edges, with the inside test of a point and the "near an outline edge" test.
struct CellEdges {
    brv_point q[4];
    brv_point e[4];
    double length[4];
    bool outline[4];
    double s;
    bool finite;

    explicit CellEdges(const brv_cell& cell) {
        finite = true;
        for (int k = 0; k < 4; ++k) {
            q[k] = cell.dst[k];
            const brv_point& next = cell.dst[(k + 1) % 4];
            e[k] = brv_point{next.x - q[k].x, next.y - q[k].y};
            length[k] = std::sqrt(e[k].x * e[k].x + e[k].y * e[k].y);
            outline[k] = cell.outline[k] != 0;
            finite = finite && std::isfinite(e[k].x) && std::isfinite(e[k].y) && std::isfinite(length[k]);
        }
        const double cross = e[0].x * (q[2].y - q[0].y) - e[0].y * (q[2].x - q[0].x);
        s = cross < 0 ? -1 : 1;
    }

    double edge(int k, double x, double y) const { return s * (e[k].x * (y - q[k].y) - e[k].y * (x - q[k].x)); }
    // About the pixel of row py where edge k passes through the centre.
    double crossing(int k, double py) const { return q[k].x + e[k].x * (py - q[k].y) / e[k].y - 0.5; }
    bool near(int k, double value) const { return outline[k] && length[k] > 0 && std::fabs(value) / length[k] < 0.75; }
    // Whether edge k leaves pixel x of the row whole: its centre inside an inner edge, or the
    // four corner samples of coverage() inside an outline edge (a centre inside and not near it
    // has them inside too). Along a row each value only grows or only falls, so this holds on
    // one run of pixels; where it holds for every edge, coverage() gives exactly 1.
    bool whole(int k, int32_t x, double py) const {
        const double px = x + 0.5;
        if (!outline[k]) {
            return !(edge(k, px, py) < 0);
        }
        const double left = px - 0.5 + 0.125;
        const double right = px - 0.5 + 0.125 + 0.25 * 3;
        const double top = py - 0.5 + 0.125;
        const double bottom = py - 0.5 + 0.125 + 0.25 * 3;
        return edge(k, left, top) >= 0 && edge(k, right, top) >= 0 && edge(k, left, bottom) >= 0 &&
               edge(k, right, bottom) >= 0;
    }

    // 0 (skip) to 1 for the pixel whose centre is (px, py). An edge shared with a neighbouring
    // cell gives the whole pixel to the cell holding its centre; only the layer's outline is
    // supersampled, so cells meeting at the outline leave no notch between them.
    double coverage(double px, double py) const {
        bool outside = false;
        bool nearAny = false;
        for (int k = 0; k < 4; ++k) {
            const double value = edge(k, px, py);
            if (!outline[k] && value < 0) {
                return 0;
            }
            outside = outside || value < 0;
            nearAny = nearAny || near(k, value);
        }
        if (!nearAny) {
            return outside ? 0 : 1;
        }
        // Each edge value only grows or only falls with x and with y, in floating point too, so
        // its extremes over the 16 samples lie at the four corner samples: when they agree on
        // every outline edge the samples need no counting.
        const double left = px - 0.5 + 0.125;
        const double right = px - 0.5 + 0.125 + 0.25 * 3;
        const double top = py - 0.5 + 0.125;
        const double bottom = py - 0.5 + 0.125 + 0.25 * 3;
        bool all = true;
        for (int k = 0; k < 4; ++k) {
            if (!outline[k]) {
                continue;
            }
            const double a = edge(k, left, top);
            const double b = edge(k, right, top);
            const double c = edge(k, left, bottom);
            const double d = edge(k, right, bottom);
            if (a < 0 && b < 0 && c < 0 && d < 0) {
                return 0;  // every sample outside this edge
            }
            all = all && a >= 0 && b >= 0 && c >= 0 && d >= 0;
        }
        if (all) {
            return 1;
        }
        // The samples of a row of four side by side, each worked out as edge() does.
        const v4d columns = (px - 0.5 + 0.125) + v4d{0, 0.25 * 1, 0.25 * 2, 0.25 * 3};
        int64_t inside = 0;
        for (int j = 0; j < 4; ++j) {
            const double sy = py - 0.5 + 0.125 + 0.25 * j;
            v4l in = {-1, -1, -1, -1};
            for (int k = 0; k < 4; ++k) {
                if (outline[k]) {
                    in &= s * (e[k].x * (sy - q[k].y) - e[k].y * (columns - q[k].x)) >= 0;
                }
            }
            inside -= in[0] + in[1] + in[2] + in[3];
        }
        return static_cast<double>(inside) / 16.0;
    }
};

void drawCell(const Surface& surface, const brv_cell& cell, const Target& target, int32_t y0, int32_t y1) {
    const int32_t rowFrom = std::max(cell.y0, y0);
    const int32_t rowTo = std::min(cell.y1, y1);
    if (cell.x0 >= cell.x1 || rowFrom >= rowTo) {
        return;
    }
    const CellEdges edges(cell);
    const double* h = cell.inverse.m;
    const double opacity = surface.p.opacity;
    for (int32_t y = rowFrom; y < rowTo; ++y) {
        const double py = y + 0.5;
        // Pixels outside an inner edge belong to the neighbouring cell, and those outside an
        // outline edge and not near it show nothing (their corner samples are outside too):
        // only the span between is looked at.
        int32_t spanFrom = cell.x0;
        int32_t spanTo = cell.x1;
        int32_t runFrom = cell.x0;
        int32_t runTo = cell.x0;
        if (edges.finite) {
            const auto crossing = [&](int k) { return edges.crossing(k, py); };
            narrowRun(
                spanFrom, spanTo, 4,
                [&](int k, int32_t x) {
                    const double value = edges.edge(k, x + 0.5, py);
                    return !(value < 0) || edges.near(k, value);
                },
                crossing);
            runFrom = spanFrom;
            runTo = spanTo;
            narrowRun(runFrom, runTo, 4, [&](int k, int32_t x) { return edges.whole(k, x, py); }, crossing);
        }
        // Neighbouring pixels of one coverage are shaded as one run: the whole run at full
        // coverage, the pixels around it inside or near the outline, supersampled near it.
        int32_t from = spanFrom;
        int32_t to = spanFrom;
        double share = 0;
        const auto add = [&](int32_t x0, int32_t x1, double coverage) {
            if (x0 == to && coverage == share) {
                to = x1;
                return;
            }
            if (from < to) {
                shadeRun(surface, h, target, y, from, to, opacity * share);
            }
            from = x0;
            to = x1;
            share = coverage;
        };
        for (int32_t x = spanFrom; x < spanTo; ++x) {
            if (x == runFrom && runFrom < runTo) {
                add(runFrom, runTo, 1);
                x = runTo - 1;
                continue;
            }
            const double coverage = edges.coverage(x + 0.5, py);
            if (coverage > 0) {
                add(x, x + 1, coverage);
            }
        }
        if (from < to) {
            shadeRun(surface, h, target, y, from, to, opacity * share);
        }
    }
}

void drawPolygon(const Surface& surface, const Target& target, int32_t y0, int32_t y1) {
    const brv_prep& p = surface.p;
    const double* k = p.inv_content;
    // A solid without mask or ellipse is one colour whose share follows the silhouette value.
    const bool plain = !surface.pixels && !p.ellipse && !p.mask;
    double opacityOf[256];
    double exact[256];
    for (int c = 0; c < 256; ++c) {
        opacityOf[c] = c * p.opacity / 255;
        exact[c] = alphaOf(surface.solid, opacityOf[c], p.luma);
    }
    const double perValue = p.opacity / 255 * sharePerOpacity(surface.solid, p.luma);
    const int32_t from = std::max(p.silhouette_y, y0);
    const int32_t to = std::min(p.silhouette_y + p.silhouette_height, y1);
    for (int32_t y = from; y < to; ++y) {
        const uint8_t* row = p.silhouette + static_cast<std::size_t>(y - p.silhouette_y) *
                                                static_cast<std::size_t>(p.silhouette_width);
        const double v = (y + 0.5 - p.box_y) / p.box_scale;
        uint8_t* out = target.at(p.silhouette_x, y);
        const auto uOf = [&](int32_t i) { return (p.silhouette_x + i + 0.5 - p.box_x) / p.box_scale; };
        if (plain) {
            if (!(v >= 0 && v < 720)) {
                continue;
            }
            // u and, along the row, the content point only grow or only fall, in floating point
            // too: the pixels inside the design surface and the content are one run.
            int32_t first = 0;
            int32_t last = p.silhouette_width;
            narrowRun(first, last, 6, [&](int test, int32_t i) {
                const double u = uOf(i);
                return test == 0 ? u >= 0 : test == 1 ? u < 1280 : insideContent(k, test - 2, u, v);
            });
            if (first < last) {
                blendValues(out + 4 * static_cast<std::ptrdiff_t>(first), row + first, last - first, surface.solid,
                            perValue, exact);
            }
            continue;
        }
        for (int32_t i = 0; i < p.silhouette_width; ++i) {
            if (row[i] == 0) {
                continue;
            }
            const double u = uOf(i);
            Color color;
            if (u >= 0 && u < 1280 && v >= 0 && v < 720 && surface.color(u, v, color)) {
                blend(out + 4 * static_cast<std::ptrdiff_t>(i), color, opacityOf[row[i]], p.luma);
            }
        }
    }
}

void drawLayer(const brv_prep& p, const Target& target, int32_t y0, int32_t y1) {
    for (int32_t i = 0; i < p.below_count; ++i) {
        drawEffect(p.below[i], target, y0, y1, p.opacity, p.luma);
    }
    const Surface surface(p);
    if (p.polygon) {
        if (p.silhouette) {
            drawPolygon(surface, target, y0, y1);
        }
    } else {
        for (int32_t c = 0; c < p.cell_count; ++c) {
            drawCell(surface, p.cells[c], target, y0, y1);
        }
    }
    for (int32_t i = 0; i < p.above_count; ++i) {
        drawEffect(p.above[i], target, y0, y1, p.opacity, p.luma);
    }
}

// The output pixels a layer can touch: its cells or silhouette and its effect images.
struct Rect {
    int32_t x0, y0, x1, y1;
    void add(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1) {
        if (ax0 >= ax1 || ay0 >= ay1) {
            return;
        }
        x0 = std::min(x0, ax0);
        y0 = std::min(y0, ay0);
        x1 = std::max(x1, ax1);
        y1 = std::max(y1, ay1);
    }
};

Rect reachOf(const brv_prep& p) {
    Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    if (p.polygon) {
        r.add(p.silhouette_x, p.silhouette_y, p.silhouette_x + p.silhouette_width,
              p.silhouette_y + p.silhouette_height);
    }
    for (int32_t c = 0; c < p.cell_count; ++c) {
        r.add(p.cells[c].x0, p.cells[c].y0, p.cells[c].x1, p.cells[c].y1);
    }
    for (int32_t i = 0; i < p.below_count; ++i) {
        r.add(p.below[i].x, p.below[i].y, p.below[i].x + p.below[i].width, p.below[i].y + p.below[i].height);
    }
    for (int32_t i = 0; i < p.above_count; ++i) {
        r.add(p.above[i].x, p.above[i].y, p.above[i].x + p.above[i].width, p.above[i].y + p.above[i].height);
    }
    return r;
}

struct Frame {
    const brv_prep* preps;  // one record a layer, drawn where `drawable` is set
    const bool* drawable;
    int32_t count;
    uint8_t* rgba;
    int32_t width;
    std::ptrdiff_t stride;
    int32_t bandRows;  // the most rows a job draws at a time
};

// A group is drawn whole into a clear band buffer at full opacity, then laid over the output
// at the layer's opacity and luma key, so its parts do not show through one another. Only the
// rows and columns the layer can reach are cleared and composited: elsewhere the buffer stays
// clear and would change nothing.
void drawGroup(const Frame& f, const brv_prep& p, int32_t y0, int32_t y1, uint8_t*& band) {
    const Target output{f.rgba, f.stride, 0};
    if (!band) {
        band = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(f.bandRows) * static_cast<std::size_t>(f.stride)));
    }
    if (!band) {
        drawLayer(p, output, y0, y1);  // no memory for the group: its parts straight onto the output
        return;
    }
    const Rect reach = reachOf(p);
    const int32_t rowFrom = std::max(reach.y0, y0);
    const int32_t rowTo = std::min(reach.y1, y1);
    const int32_t colFrom = std::max(reach.x0, 0);
    const int32_t colTo = std::min(reach.x1, f.width);
    if (rowFrom >= rowTo || colFrom >= colTo) {
        return;
    }
    const Target buffer{band, f.stride, y0};
    for (int32_t y = rowFrom; y < rowTo; ++y) {
        std::memset(buffer.at(colFrom, y), 0, static_cast<std::size_t>(colTo - colFrom) * 4);
    }
    brv_prep whole = p;
    whole.opacity = 1;
    whole.luma = false;
    drawLayer(whole, buffer, rowFrom, rowTo);
    for (int32_t y = rowFrom; y < rowTo; ++y) {
        composite(output.at(colFrom, y), buffer.at(colFrom, y), colTo - colFrom, p.opacity, p.luma);
    }
}

// Rows y0..y1 (exclusive): cleared to opaque black, then every layer bottom to top.
void drawRows(const Frame& f, int32_t y0, int32_t y1, uint8_t*& band) {
    const uint8_t black[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = f.rgba + static_cast<std::ptrdiff_t>(y) * f.stride;
        int32_t x = 0;
        for (; x + 4 <= f.width; x += 4) {
            std::memcpy(row + 4 * static_cast<std::ptrdiff_t>(x), black, 16);
        }
        for (; x < f.width; ++x) {
            std::memcpy(row + 4 * static_cast<std::ptrdiff_t>(x), black, 4);
        }
    }
    const Target output{f.rgba, f.stride, 0};
    for (int32_t i = 0; i < f.count; ++i) {
        if (!f.drawable[i]) {
            continue;
        }
        if (f.preps[i].group) {
            drawGroup(f, f.preps[i], y0, y1, band);
        } else {
            drawLayer(f.preps[i], output, y0, y1);
        }
    }
}

// Rows are drawn in stripes that each thread takes in turn, the next one not yet taken, until
// none is left: layers seldom cover the frame evenly and threads seldom get their cores evenly,
// so no thread waits on another's share. Each stripe is drawn by one thread, into its rows and
// that thread's band buffer (one stripe high).
class Stripes {
public:
    Stripes(int32_t jobs, int32_t height)
        : rows(std::min<int32_t>(stripeRows, static_cast<int32_t>((int64_t{height} + jobs - 1) / jobs))), height_(height) {}

    void run(const Frame& f) noexcept {
        uint8_t* band = nullptr;
        for (int64_t y0 = int64_t{next_++} * rows; y0 < height_; y0 = int64_t{next_++} * rows) {
            const auto from = static_cast<int32_t>(y0);
            drawRows(f, from, std::min(from + rows, height_), band);
        }
        std::free(band);
    }
    bool hasWork(int32_t job) const { return int64_t{job} * rows < height_; }

    const int32_t rows;

private:
    int32_t height_;
    std::atomic<int32_t> next_{0};
};

// The layers of a frame are prepared by every thread that draws it, each taking the next layer
// not yet taken, before any of them draws: masks and effect images of a cold frame are then
// made side by side. The records keep the layers' order whoever prepares them.
class Preparation {
public:
    Preparation(const brv_resolved* layers, int32_t count, const brv_sources* sources, int32_t width, int32_t height,
                brv_cache* cache, brv_prep* records, bool* drawable, bool* lost)
        : layers_(layers),
          count_(count),
          sources_(sources),
          width_(width),
          height_(height),
          cache_{cache, &lock_},
          records_(records),
          drawable_(drawable),
          lost_(lost),
          left_(count) {}

    // Prepares layers until none is left to take.
    void help() noexcept {
        for (int32_t i = next_++; i < count_; i = next_++) {
            const Prepared outcome = prepareShared(&records_[i], &layers_[i], sources_, width_, height_, cache_);
            drawable_[i] = drawable(outcome);
            if (!drawable_[i]) {
                brv_prep_free(&records_[i]);
            }
            if (lost_ && (outcome == Prepared::partly || outcome == Prepared::failed)) {
                lost_[i] = true;
            }
            left_.count_down();
        }
    }
    // Returns once every layer is prepared.
    void wait() const noexcept { left_.wait(); }

private:
    const brv_resolved* layers_;
    int32_t count_;
    const brv_sources* sources_;
    int32_t width_;
    int32_t height_;
    std::mutex lock_;
    SharedCache cache_;
    brv_prep* records_;
    bool* drawable_;
    bool* lost_;
    std::atomic<int32_t> next_{0};
    mutable std::latch left_;
};

}  // namespace

void renderFrame(const brv_resolved* layers, int32_t count, const brv_sources* sources, uint8_t* rgba, int32_t width,
                 int32_t height, int32_t stride, int32_t threads, brv_cache* cache, bool* lost) noexcept {
    if (!rgba || width < 1 || height < 1 || stride < static_cast<int64_t>(width) * 4 ||
        !withinLimits(width, height, "saída")) {
        return;
    }
    const int32_t layerCount = layers ? std::max(count, 0) : 0;
    const auto slots = static_cast<std::size_t>(std::max(layerCount, 1));
    auto* preps = static_cast<brv_prep*>(std::calloc(slots, sizeof(brv_prep)));
    auto* drawable = static_cast<bool*>(std::calloc(slots, sizeof(bool)));
    const int32_t prepared = preps && drawable ? layerCount : 0;
    if (prepared < layerCount && lost) {
        std::fill(lost, lost + layerCount, true);  // no records: every layer is left out
    }
    Preparation preparation(layers, prepared, sources, width, height, cache, preps, drawable, lost);
    const int32_t t = std::min(std::max(threads, 1), height);
    const int32_t jobs = std::min(t, maxJobs);
    Stripes stripes(jobs, height);
    const Frame frame{preps, drawable, prepared, rgba, width, stride, stripes.rows};
    if (t == 1) {
        preparation.help();
        stripes.run(frame);
    } else {
        // The calling thread prepares and draws beside its workers; a worker that cannot be
        // started (no thread, or no memory for one) leaves its share to the others and to this
        // thread. Nothing a worker runs lets an exception out.
        std::vector<std::thread> workers;
        guarded([&] { workers.reserve(static_cast<std::size_t>(jobs)); });
        for (int32_t k = 0; k < jobs && stripes.hasWork(k) && workers.size() < workers.capacity(); ++k) {
            try {
                workers.emplace_back([&preparation, &stripes, &frame]() noexcept {
                    preparation.help();
                    preparation.wait();
                    stripes.run(frame);
                });
            } catch (...) {
                break;
            }
        }
        preparation.help();
        preparation.wait();
        stripes.run(frame);
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    for (int32_t i = 0; i < prepared; ++i) {
        if (drawable[i]) {
            brv_prep_free(&preps[i]);
        }
    }
    std::free(preps);
    std::free(drawable);
}

}  // namespace brv

extern "C" {

void brv_render_frame(const brv_resolved* layers, int32_t count, const brv_sources* sources, uint8_t* rgba,
                      int32_t width, int32_t height, int32_t stride, int32_t threads, brv_cache* cache) {
    brv::renderFrame(layers, count, sources, rgba, width, height, stride, threads, cache, nullptr);
}

}  // extern "C"
