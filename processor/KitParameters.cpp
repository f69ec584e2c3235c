/*
 * Looks up the host's kit parameters once and keeps them in ID order, so that default values and
 * checked writes can work by position in a list of plain values.
 */
#include "KitParameters.h"

#include "ParameterLookup.h"

#include <algorithm>
#include <cmath>

namespace halden {

KitParameters::KitParameters(KitHost& host) : ids_(host.kitParameterIds()) {
    parameters_.reserve(static_cast<size_t>(ids_.size()));
    // An ID without a parameter still adds a null entry, which keeps positions here equal to those
    // in ids_.
    for (const auto& id : ids_)
        parameters_.push_back(findParameter(host.processor(), id));
}

std::vector<float> KitParameters::defaults() const {
    std::vector<float> values;
    values.reserve(parameters_.size());
    for (auto* parameter : parameters_)
        values.push_back(parameter != nullptr ? parameter->convertFrom0to1(parameter->getDefaultValue()) : 0.0f);
    return values;
}

bool KitParameters::store(std::vector<float>& values, int index, double value) const {
    if (index < 0 || static_cast<size_t>(index) >= parameters_.size() || static_cast<size_t>(index) >= values.size())
        return false;
    auto* parameter = parameters_[static_cast<size_t>(index)];
    if (parameter == nullptr || !std::isfinite(value))
        return false;
    const auto& range = parameter->getNormalisableRange();
    // Rounding comes before the limit: with a range of 0 to 127, 63.5 becomes 64 and 200.2 becomes
    // 127.
    const double limited =
        std::clamp(std::round(value), static_cast<double>(range.start), static_cast<double>(range.end));
    values[static_cast<size_t>(index)] = static_cast<float>(limited);
    return true;
}

} // namespace halden
