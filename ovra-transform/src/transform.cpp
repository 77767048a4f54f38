// The pipeline's list of transforms.
#include "ovra_transform/transform.hpp"

namespace ovra_transform {

// Null transforms are dropped, so run can call every stored one.
Pipeline& Pipeline::add(std::unique_ptr<Transform> transform) & {
    if (transform) transforms_.push_back(std::move(transform));
    return *this;
}

// Moves the pipeline out, letting a temporary chain its additions.
Pipeline&& Pipeline::add(std::unique_ptr<Transform> transform) && {
    if (transform) transforms_.push_back(std::move(transform));
    return std::move(*this);
}

}  // namespace ovra_transform
