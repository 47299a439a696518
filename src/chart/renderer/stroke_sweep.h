#pragma once

// The exact coverage of a stroke with flat ends and round joins, column by column: what
// line_coverage.h blends into an image. The stroke is cut into convex pieces (a rectangle per
// segment, a sector per turn) and swept one device column at a time. Within a column the pieces'
// upper and lower edges are straight between the x of their corners, so the column is cut there
// into slabs; in a slab the union of the pieces' spans is bounded by straight lines (cut again
// where two of them cross), and each boundary line adds its exact area to the rows it crosses.
// A boundary line that runs on from one slab into the next is added once.

#include <QRect>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace pm::chart::line_coverage {

struct Point {
    double x;
    double y;
};

// Gets each column's coverage: rows firstRow..firstRow + rows - 1, top down, each 0..1.
class ColumnSink {
  public:
    virtual ~ColumnSink() = default;
    virtual void column(int x, int firstRow, const double* coverage, int rows) = 0;
};

class StrokeSweep {
  public:
    // A pen `width` device pixels wide, drawing into `area` (device pixels).
    StrokeSweep(double width, const QRect& area);

    // Starts another stroke as the constructor does, keeping the buffers the last one grew: a
    // frame strokes many lines, and growing them again for each costs more than some lines'
    // sweep.
    void reset(double width, const QRect& area);

    // Adds a run of points (device pixels): its segments' rectangles and its turns' sectors.
    // False when a point lies too far out for the sweep.
    bool addRun(const std::vector<Point>& run);

    // The most pieces over one device column.
    int densest() const;

    void sweep(ColumnSink& sink);

    // Pieces over one column beyond which a caller had better draw another way (a zoomed-out
    // line with many points per pixel).
    static constexpr int kMostPiecesPerColumn = 32;

  private:
    // A corner of a piece's upper or lower chain and the slope of the chain's edge to the next.
    struct Vertex {
        double x;
        double y;
        double slope;
    };
    // A convex piece as its upper and lower chain (the upper one has the smaller y), each from
    // the piece's leftmost to its rightmost x; all its vertices lie in first..last.
    struct Piece {
        int first;
        int last;
        int upperBegin;
        int upperEnd;
        int lowerBegin;
        int lowerEnd;
        double left;
        double right;
    };
    struct Active {
        double left;
        double right;
        int first;
        int last;
        int second;  // where the second chain starts
        int upper;   // the edge of each chain the sweep is over
        int upperEnd;
        int lower;
        int lowerEnd;
        // Where the next edge of each chain starts; infinite on a chain's last edge.
        double upperNext;
        double lowerNext;
    };
    // One boundary line over a slab: its y at the slab's two ends, and the chain edge it lies on.
    struct Line {
        double from;
        double to;
        int id;
    };
    // A boundary edge not yet added: it may run on into the next slab.
    struct Pending {
        double x0;
        double y0;
        double x1;
        double y1;
        // The chain edge, twice, plus one for a lower boundary.
        int key;
        bool extended;
    };
    // The pending edges: a vector that keeps its room between slabs, with an append the sweep
    // inlines (a slab appends one or two).
    class PendingEdges {
      public:
        void clear() { size_ = 0; }
        Pending* begin() { return items_.data(); }
        Pending* end() { return items_.data() + size_; }
        void push(const Pending& edge) {
            if (size_ == items_.size()) {
                grow();
            }
            items_[size_++] = edge;
        }
        // Keeps the first `count`.
        void keep(std::size_t count) { size_ = count; }

      private:
        [[gnu::noinline]] void grow() { items_.resize(std::max<std::size_t>(8, 2 * size_)); }

        std::vector<Pending> items_;
        std::size_t size_ = 0;
    };

    void addConvex(const Point* corners, int count);
    void addSegment(Point from, Point to, Point dir);
    void addTurn(Point at, Point in, Point out);
    double chainY(int begin, int end, double x) const;
    // The x where the chain edge after `edge` starts, of a chain that ends at `end`.
    inline double nextX(int edge, int end) const;

    void column(int x);
    // A column has some eight slabs of a few spans each: the slab's steps below are inlined
    // into it, since their calls cost about as much as their work.
    void slab(double a, double b);
    [[gnu::always_inline]] inline bool spansLinked() const;
    template <bool lower>
    [[gnu::always_inline]] inline void envelope(double a, double b);
    // Apart from envelope(), which runs for every slab, so that its rare case costs the common
    // one nothing.
    template <bool lower>
    [[gnu::noinline]] void crossings(double a, double b, int current);
    void generalUnion(double a, double b);
    void addBoundary(const Line& line, double a, double b, double t0, double t1, bool lower);
    [[gnu::always_inline]] inline void addWhole(const Line& line, double a, double b, bool lower);
    [[gnu::always_inline]] inline void addPending(const Pending& edge);
    [[gnu::always_inline]] inline void flush(bool all);
    void addEdge(const Pending& e);
    void finishColumn(int x, ColumnSink& sink);

    double half_;
    QRect area_;
    // The largest arc a turn's sector is cut into, in radians.
    double arcStep_;
    // The tangent of a turn surely within one arc (see addTurn()).
    double oneArcTan_;
    std::vector<Vertex> chains_;
    std::vector<Piece> pieces_;
    std::vector<int> order_;
    std::vector<Active> active_;
    std::vector<double> cuts_;
    // The slab's spans: the upper and the lower line of each, and room for one more that
    // slab() writes before it knows whether to keep it.
    std::array<Line, kMostPiecesPerColumn + 1> uppers_{};
    std::array<Line, kMostPiecesPerColumn + 1> lowers_{};
    int spanCount_ = 0;
    PendingEdges pending_;
    // The column's coverage as steps (taken from the row down) and each row's own share.
    std::vector<double> steps_;
    std::vector<double> shares_;
    std::vector<double> coverage_;
    // Pieces starting and ending per column, for densest().
    mutable std::vector<int> changes_;
    // While a sweep runs steps_ and shares_ hold its column; between sweeps they are all zero,
    // unless one stopped half-way (a failed allocation).
    bool midSweep_ = false;
    int firstRow_ = std::numeric_limits<int>::max();
    int lastRow_ = std::numeric_limits<int>::min();
};

}  // namespace pm::chart::line_coverage
