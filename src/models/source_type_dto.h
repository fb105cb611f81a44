#pragma once

#include <QString>
#include <boost/json/object.hpp>

// A kind of source group that users can join.
struct SourceTypeDto
{
    QString code; // sent to the server
    QString name; // shown to the user

    static SourceTypeDto fromJson(const boost::json::object &json);

    bool operator==(const SourceTypeDto &) const = default;
};
