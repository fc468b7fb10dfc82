// Reading JSON documents in linear time, with the result of nlohmann's ordered parse.
#include "ctljson.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The ordered object of Json::parse looks a new key up among all the keys before it, which made
// a document of n members take n² steps; here each open object keeps an index of its keys.
class DocumentBuilder : public nlohmann::json_sax<Json> {
  public:
    Json document;

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return place(Json(value)); }
    bool string(string_t& value) override { return place(Json(std::move(value))); }
    bool binary(binary_t& value) override { return place(Json(Json::binary_t(std::move(value)))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    bool key(string_t& name) override {
        Frame& frame = m_open.back();
        auto& members =
            static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
        const auto found = frame.keys.find(name);
        if (found != frame.keys.end()) {
            m_slot = &members[found->second].second;
            return true;
        }
        frame.keys.emplace(name, members.size());
        members.emplace_back(std::move(name), nullptr);
        m_slot = &members.back().second;
        return true;
    }

  private:
    // An open object or array; a value that holds an open one does not move while it is open,
    // since only the innermost one grows.
    struct Frame {
        Json* value;
        std::unordered_map<std::string, std::size_t> keys;
    };

    // Puts a value where the parser is: the document, the next element of an array, or the
    // member whose key came last.
    Json* put(Json&& value) {
        if (m_open.empty()) {
            document = std::move(value);
            return &document;
        }
        Json& inner = *m_open.back().value;
        if (inner.is_array()) {
            inner.push_back(std::move(value));
            return &inner.back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }
    bool place(Json&& value) {
        put(std::move(value));
        return true;
    }
    bool open(Json&& empty) {
        m_open.push_back({put(std::move(empty)), {}});
        return true;
    }
    bool close() {
        m_open.pop_back();
        return true;
    }

    std::vector<Frame> m_open;
    Json* m_slot = nullptr;
};

} // namespace

bool parseOrderedJson(const std::string& bytes, nlohmann::ordered_json& document) {
    DocumentBuilder builder;
    if (!Json::sax_parse(bytes, &builder))
        return false;
    document = std::move(builder.document);
    return true;
}
