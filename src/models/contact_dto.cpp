/*
 * Converts the directory from JSON top down: a department reads its divisions, a division its
 * users, and a contact its four text fields. An error in an inner list therefore ends the
 * conversion of the whole department.
 */
#include "models/contact_dto.h"

#include "utils/json_utils.h"

using namespace json_utils;

ContactDto ContactDto::fromJson(const boost::json::object &json)
{
    ContactDto c;
    c.userId = toStr(field(json, "userId"));
    c.displayName = toStr(field(json, "displayName"));
    c.email = toStr(field(json, "email"));
    c.avatarUrl = toStr(field(json, "avatarUrl"));
    return c;
}

DivisionGroup DivisionGroup::fromJson(const boost::json::object &json)
{
    DivisionGroup d;
    d.division = toStr(field(json, "division"));
    d.users = listOf<ContactDto>(field(json, "users"), "users");
    return d;
}

DepartmentGroup DepartmentGroup::fromJson(const boost::json::object &json)
{
    DepartmentGroup d;
    d.department = toStr(field(json, "department"));
    d.divisions = listOf<DivisionGroup>(field(json, "divisions"), "divisions");
    return d;
}
