#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qvn::common {

// Either a value or an error text.
template <typename T, typename E = std::string>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(implicit)
    static Result error(E err) { return Result(std::in_place_index<1>, std::move(err)); }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(v_); }
    T& value() { return std::get<0>(v_); }
    const E& errorText() const { return std::get<1>(v_); }

private:
    template <std::size_t I, typename A>
    Result(std::in_place_index_t<I> tag, A&& a) : v_(tag, std::forward<A>(a)) {}
    std::variant<T, E> v_;
};

}  // namespace qvn::common
