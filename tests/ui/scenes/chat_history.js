// The history the chat scenes show, seeded into the reference server of the
// snapshot tool: a design group of the demo account over three days, with
// replies, reactions, a picture and a file, and five messages about the
// meeting for the search. Returns the group's id.
.pragma library

function seedDesignGroup(preview) {
    const g = preview.seedGroup("Nhóm Thiết kế giao diện", ["demo", "binh.tran", "chi.le", "giang.hoang"], 3)
    const say = (who, text, days, time, reply) => preview.seedMessage(g, who, text, days, time, reply || "")
    const kickoff = say("binh.tran", "Chào cả nhóm, tuần này mình chốt giao diện trang chủ nhé", 2, "09:15")
    say("demo", "Ok chị, em gửi bản phác thảo trong chiều nay", 2, "09:20", kickoff)
    say("chi.le", "Cuộc họp duyệt mẫu để sáng thứ Năm được không ạ?", 2, "10:02")
    const picture = preview.seedFile(g, "chi.le", "photo.jpg", 2, "16:40")
    preview.seedReaction(picture, "demo", "❤️")
    preview.seedReaction(picture, "binh.tran", "👍")
    preview.seedReaction(picture, "giang.hoang", "👍")
    say("giang.hoang", "Ảnh đẹp quá, tông màu này hợp với logo mới", 1, "08:31", picture)
    say("binh.tran", "Nhớ mang bản in tới buổi họp nhé", 1, "09:05")
    const plan = preview.seedFile(g, "demo", "ke-hoach-giao-dien.csv", 1, "14:30")
    say("binh.tran", "Cảm ơn em, chị xem rồi, ổn nhé", 1, "14:42", plan)
    preview.seedPin(plan, g, "binh.tran")
    say("chi.le", "Sáng nay họp lúc 10 giờ ở phòng 302 nhé mọi người", 0, "08:45")
    const coming = say("demo", "Em sẽ có mặt, em mang theo máy chiếu", 0, "08:50")
    preview.seedReaction(coming, "chi.le", "👍")
    say("giang.hoang", "Mình tới họp muộn 5 phút, mọi người cứ bắt đầu trước", 0, "08:52")
    say("binh.tran", "Biên bản họp chị gửi sau bữa trưa", 0, "11:20")
    preview.seedRead(g, "demo")
    return g
}
