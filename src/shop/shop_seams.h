#pragma once
// What the shops need from the battle: the equipped hero rebuilt on the board, the flag that
// blocks board input while a shop is open, and the idle hint's hand hidden under the gem shop.
namespace ma {

class ShopGame {
public:
    virtual ~ShopGame() = default;
    /// GameController.OnCreateHero: the equipped hero, at the current hero level, on its stand.
    virtual void OnCreateHero() = 0;
    /// GameController.shopIsOpen.
    virtual void SetShopIsOpen(bool open) = 0;
    virtual bool ShopIsOpen() const = 0;
    virtual void HideHintHand() = 0;
};

}  // namespace ma
