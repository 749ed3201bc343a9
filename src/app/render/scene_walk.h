#pragma once
// Walks a world as it stands (the perspective scene through the camera, then the interface
// tree on the reference canvas) into the typed draw items of a frame. It knows the node
// conventions through the art module and nothing of SDL; it keeps what a frame needs of
// the frames before it (the trails of shots in flight).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/render/draw_items.h"
#include "engine/camera.h"
#include "engine/world.h"

namespace ma::render {

/// The sizes of a picture the scene is laid out by: its pixel size and the width of the
/// part that is not fully clear.
struct PictureSize {
    int w = 0, h = 0;
    int contentW = 0;  // 0 when unknown
};

/// Answers the picture sizes (the backend, which holds the pictures).
class PictureSizes {
public:
    virtual ~PictureSizes() = default;
    /// The picture of that name, or nullptr when there is none.
    virtual const PictureSize* picture(const std::string& name) = 0;
};

/// What the walk needs of the target.
struct WalkTarget {
    float scale = 1;  // target pixels per canvas pixel
    /// The backend keeps pictures at stepped sizes (see snapSize): bars and badges take the
    /// same steps, so they share its kept pictures too.
    bool steppedSizes = false;
};

/// Drawn sizes snap to steps of about 3 % (whole pixels while small), so a breathing or
/// lunging figure reuses a handful of kept sizes instead of needing a new one each frame.
int snapSize(float px);

class SceneWalk {
public:
    /// Fills `out` with the frame of `world` seen through `camera`: its world and interface
    /// anew, its backdrop's items only when the backdrop's key is not the one `out` holds
    /// (pass the same scene every frame and they are made only when the backdrop changes).
    void walk(const World& world, const Camera& camera, const WalkTarget& target,
              PictureSizes& pictures, Scene& out);

private:
    struct Billboard;
    struct Trail {
        std::weak_ptr<Node> node;
        std::deque<Vec3> points;
        int64_t seen = 0;
    };
    struct PendingBadge {
        int level;
        Vec2 feet;
        float ppu, alpha;
    };

    void collect(const Node& n, std::vector<Billboard>& items, std::vector<const Node*>& cells,
                 std::vector<const Node*>& scenery);
    void backdrop(const std::vector<const Node*>& scenery, const std::vector<const Node*>& cells,
                  const Camera& camera, Backdrop& out);
    void sky(const std::vector<const Node*>& scenery, float bottomY, std::vector<DrawItem>& out);
    void sceneryGround(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void sceneryProps(const Node& n, std::vector<Billboard>& items);
    void cell(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void cellHighlight(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void figure(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void badge(const PendingBadge& b, std::vector<DrawItem>& out);
    void projectile(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void effect(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void dragon(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void worldText(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void worldVisual(const Node& n, const Camera& camera, std::vector<DrawItem>& out);
    void prop(const std::string& sprite, Vec3 feet, float height, const Camera& camera,
              std::vector<DrawItem>& out);
    void interfaceNode(const Node& n, std::vector<DrawItem>& out);
    void stretchArrow(Vec2 center, Vec2 size, Color color, float canvasAngle,
                      std::vector<DrawItem>& out);

    // A number for each node drawn, in the order they are first seen: figures breathe and
    // bursts scatter by it, the same from run to run (a node's address is not).
    struct Serial {
        std::weak_ptr<Node> node;
        uint64_t number = 0;
    };
    uint64_t serialOf(const Node& n);

    WalkTarget target_;
    PictureSizes* pictures_ = nullptr;
    int64_t frame_ = 0;
    double time_ = 0;
    std::unordered_map<const Node*, Trail> trails_;
    std::vector<PendingBadge> badges_;
    std::unordered_map<const Node*, Serial> serials_;
    size_t liveSerials_ = 0;
    uint64_t nextSerial_ = 0;
    std::string backdropKey_;  // this frame's, made in place of the last one's
};

}  // namespace ma::render
