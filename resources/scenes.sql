-- The five light scenes that ship with the app. Built into scenes.db at build time and opened
-- read-only by SceneManager. Row order is the scene list's order; "scenename" is both the
-- carousel key and the detail picture's resource name. Colours are "R-G-B", 0-255 each.
PRAGMA encoding = 'UTF-8';
PRAGMA user_version = 1;

CREATE TABLE sceneRGB (
  scenename    TEXT NOT NULL UNIQUE CHECK (scenename GLOB 'scene[1-5]'),
  cnname       TEXT NOT NULL UNIQUE CHECK (length(trim(cnname)) > 0),
  tipRGB       TEXT NOT NULL,
  lightRGB     TEXT NOT NULL,
  introduceRGB TEXT NOT NULL,
  introduceStr TEXT NOT NULL CHECK (length(trim(introduceStr)) > 0)
);

BEGIN;
INSERT INTO sceneRGB (scenename, cnname, tipRGB, lightRGB, introduceRGB, introduceStr) VALUES
  ('scene1', '暖光人像', '255-236-214', '255-196-140', '255-178-112',
   '模拟午后室内的柔和暖光，色温约3200K。光线从正面均匀铺开，让肤色红润通透、轮廓柔和，适合近距离人像自拍与视频通话。'),
  ('scene2', '自然日光', '236-246-255', '255-255-255', '150-205-255',
   '接近晴天正午的中性白光，色温约5500K。真实还原肤色与妆容细节，不偏色、不发灰，适合上妆、试色与证件照。'),
  ('scene3', '落日余晖', '255-226-196', '255-150-92', '255-126-78',
   '傍晚夕阳斜照的橙金色光线，色温约2500K。为画面铺上一层温暖的氛围感，适合生活记录、穿搭与氛围人像。'),
  ('scene4', '清透冷白', '224-240-255', '168-214-255', '112-186-255',
   '偏冷的清透白光，色温约6500K。画面干净利落，皮肤显得白皙有光泽，适合清新风格自拍与小物件拍摄。'),
  ('scene5', '粉调柔光', '255-228-236', '255-164-192', '255-128-168',
   '带有淡淡粉调的柔光，提亮气色、弱化细小瑕疵，让肤色显得柔嫩饱满，适合美颜自拍与夜间直播。');
COMMIT;
