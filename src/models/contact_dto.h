#pragma once

#include <QList>
#include <QString>
#include <boost/json/object.hpp>

// The directory is a list of departments, each a list of divisions, each a
// list of people.

// One person of the organisation's directory.
struct ContactDto
{
    QString userId;
    QString displayName;
    QString email;
    QString avatarUrl;

    static ContactDto fromJson(const boost::json::object &json);

    bool operator==(const ContactDto &) const = default;
};

struct DivisionGroup
{
    QString division;
    QList<ContactDto> users;

    // Throws JsonConversionError when "users" is not an array of objects.
    static DivisionGroup fromJson(const boost::json::object &json);

    bool operator==(const DivisionGroup &) const = default;
};

struct DepartmentGroup
{
    QString department;
    QList<DivisionGroup> divisions;

    // Throws JsonConversionError when "divisions" (or a division's "users")
    // is not an array of objects.
    static DepartmentGroup fromJson(const boost::json::object &json);

    bool operator==(const DepartmentGroup &) const = default;
};
