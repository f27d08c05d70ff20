/*
 * Answers the song model from a sample's function table and overview fields, with 0 or an empty
 * span when nothing usable exists.
 */
#include "samples/SampleModelQueries.h"

#include "samples/Sample.h"

#include <cmath>

double SampleModelQueries::duration(const Sample& sample) const
{
    // A track lent as a source fills the table itself and may leave it empty.
    if (sample.functions.getDuration == nullptr) return 0.0;
    const double seconds = sample.functions.getDuration(const_cast<Sample*>(&sample));
    // Infinity, NaN and negative lengths all become 0.
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

std::span<const std::int8_t> SampleModelQueries::overview(const Sample& sample) const
{
    if (sample.overview == nullptr || sample.overviewLength <= 0) return {};
    // Spans the full length even while points are still being built, so readers must stop at
    // overviewBuilt.
    return {reinterpret_cast<const std::int8_t*>(sample.overview), static_cast<std::size_t>(sample.overviewLength)};
}

std::size_t SampleModelQueries::overviewBuilt(const Sample& sample) const
{
    return static_cast<std::size_t>(Sample::overviewPointsBuilt(sample));
}

SampleModelQueries& SampleModelQueries::shared()
{
    static SampleModelQueries queries;
    return queries;
}
